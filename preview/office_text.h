#pragma once
// The text of office documents read in-process: Office Open XML documents,
// workbooks and presentations, and OpenDocument text, spreadsheets and
// presentations. Each is a zip package of XML parts.

#include <string>
#include <string_view>

namespace pellmoor {

enum OfficeFormat : int {
  kOfficeNone = 0,
  kOfficeWordprocessing = 1,  // docx, dotx, docm, dotm
  kOfficeSpreadsheet = 2,     // xlsx, xlsm
  kOfficePresentation = 3,    // pptx, pptm, ppsx, ppsm
  kOfficeOpenDocument = 4,    // odt, ods, odp
};

// The package format of a lower-cased extension, kOfficeNone for others.
OfficeFormat OfficeFormatOf(std::string_view lowerExtension);

// 0 with the document's text (UTF-8, cut off at the preview limit);
// kErrorInvalidParameter when the package holds no text we can find or is
// no package; kErrorFileTooLarge for a package beyond the limits.
int ExtractOfficeText(const std::string& path, OfficeFormat format, std::string* text);

}  // namespace pellmoor
