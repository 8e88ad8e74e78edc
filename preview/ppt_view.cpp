/*
 * Converts a presentation to text: packaged Office formats by direct extraction, legacy ppt and
 * pps through catppt with LibreOffice behind it, any other extension refused.
 */
#include "platform/os_error.h"
#include "preview/converters.h"
#include "preview/office_text.h"
#include "preview/text_tools.h"

namespace pellmoor {

int CPPT::Convert(const std::string& sourcePath, std::string* text) {
  text->clear();
  if (const OfficeFormat format = OfficeFormatOf(extension_); format != kOfficeNone)
    return ExtractOfficeText(sourcePath, format, text);
  if (extension_ == "ppt" || extension_ == "pps")
    return ConvertLegacy(tools_, tools_.catppt, sourcePath, "txt:Text", text);
  return kErrorNotSupported;
}

}  // namespace pellmoor
