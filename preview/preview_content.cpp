/*
 * Decides what the preview box shows for a file already written to a temporary path: the file
 * itself as a picture, a converter's text, or a dump of the file's first bytes when the converter
 * fails.
 */
#include "preview/preview_content.h"

#include "platform/codepage.h"
#include "platform/os_error.h"
#include "preview/byte_dump.h"

namespace pellmoor {

PreviewContent PrepareFilePreview(const std::string& tempPath, const PreviewFlags& flags,
                                  const PreviewTools& tools) {
  PreviewContent content;
  const auto view = flags.document ? ChooseDocumentView(flags.extension, tools) : nullptr;
  if (!view) {
    content.show = kShowPicture;
    content.picturePath = tempPath;
    return content;
  }
  std::string text;
  // The failure code is kept so that the caller can tell a dump from converted text.
  content.converterStatus = view->Convert(tempPath, &text);
  if (content.converterStatus == kErrorSuccess) {
    // For a PDF the converted text is not shown; the picture at PdfPagePicturePath is.
    if (flags.pdf) {
      content.show = kShowPicture;
      content.picturePath = PdfPagePicturePath(tools);
    } else {
      content.text = Utf8ToUtf16(text);
    }
    return content;
  }
  // An unreadable file shows no text at all rather than a stale one.
  FileHeadAsText(tempPath, &content.text);
  return content;
}

}  // namespace pellmoor
