#include "preview/preview_flags.h"

#include "engine/category_patterns.h"
#include "engine/extension_lists.h"

namespace pellmoor {

PreviewFlags PreviewFlagsOf(std::string_view fileName) {
  PreviewFlags flags;
  flags.extension = LowerExtensionOf(fileName);
  if (flags.extension.empty()) return flags;
  flags.audio = ExtensionListHolds(AudioPatterns, flags.extension);
  flags.media = flags.audio || ExtensionListHolds(VideoPatterns, flags.extension);
  flags.document = ExtensionListHolds(DocumentPatterns, flags.extension);
  flags.pdf = flags.document && flags.extension == "pdf";
  return flags;
}

}  // namespace pellmoor
