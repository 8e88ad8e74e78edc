/*
 * Converts a word-processor document to text: packaged Office formats by direct extraction, doc
 * and dot through catdoc with LibreOffice behind it, and rtf read as it is.
 */
#include "platform/os_error.h"
#include "preview/converters.h"
#include "preview/office_text.h"
#include "preview/text_tools.h"

namespace pellmoor {

int CWord::Convert(const std::string& sourcePath, std::string* text) {
  text->clear();
  if (const OfficeFormat format = OfficeFormatOf(extension_); format != kOfficeNone)
    return ExtractOfficeText(sourcePath, format, text);
  if (extension_ == "doc" || extension_ == "dot")
    return ConvertLegacy(tools_, tools_.catdoc, sourcePath, "txt:Text", text);
  if (extension_ == "rtf") return ReadPlainText(sourcePath, text);
  return kErrorNotSupported;
}

}  // namespace pellmoor
