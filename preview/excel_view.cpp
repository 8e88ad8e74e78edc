#include "platform/os_error.h"
#include "preview/converters.h"
#include "preview/office_text.h"
#include "preview/text_tools.h"

namespace pellmoor {

int CExcel::Convert(const std::string& sourcePath, std::string* text) {
  text->clear();
  if (const OfficeFormat format = OfficeFormatOf(extension_); format != kOfficeNone)
    return ExtractOfficeText(sourcePath, format, text);
  if (extension_ == "xls") return ConvertLegacy(tools_, tools_.xls2csv, sourcePath, "csv", text);
  // Comma-separated values, calendars and address cards are text already.
  if (extension_ == "csv" || extension_ == "ics" || extension_ == "vcf")
    return ReadPlainText(sourcePath, text);
  // Visio, Publisher, Project, Outlook messages and the like: only an office
  // suite reads them.
  return ConvertWithOffice(tools_, sourcePath, "txt:Text", text);
}

}  // namespace pellmoor
