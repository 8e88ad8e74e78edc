/*
 * Derives the preview flags from the lower-cased extension of a file name. A name without an
 * extension leaves every flag false, and pdf is set only when the extension also counts as a
 * document.
 */
#include "preview/preview_flags.h"

#include "engine/file_category.h"
#include "engine/text_format.h"

namespace pellmoor {

PreviewFlags PreviewFlagsOf(std::string_view fileName) {
  PreviewFlags flags;
  flags.extension = LowerAscii(ExtensionOf(fileName));
  if (flags.extension.empty()) return flags;
  flags.audio = CategoryHolds(FileCategory::kAudio, flags.extension);
  flags.media = flags.audio || CategoryHolds(FileCategory::kVideo, flags.extension);
  flags.document = PreviewsAsDocument(flags.extension);
  flags.pdf = flags.document && flags.extension == "pdf";
  return flags;
}

}  // namespace pellmoor
