/*
 * Picks a converter by testing a lower-cased extension against fixed pattern lists in order (word,
 * presentation, spreadsheet, PDF), then against the archive category, and says where the PDF page
 * picture is left.
 */
#include "preview/document_view.h"

#include "engine/file_category.h"
#include "preview/converters.h"

namespace pellmoor {

namespace {

constexpr std::u16string_view kWordList = u"*.doc|*.dot|*.docx|*.dotx|*.docm|*.dotm|*.rtf|*.odt";
constexpr std::u16string_view kPresentationList =
    u"*.ppt|*.pptx|*.pptm|*.pps|*.ppsx|*.ppsm|*.odp";
constexpr std::u16string_view kSpreadsheetList =
    u"*.xls|*.xlsx|*.xlsm|*.csv|*.odc|*.vsd|*.vsdm|*.vsdx|*.pub|*.mpp|*.ics|*.vcf|*.msg";
constexpr std::u16string_view kPdfList = u"*.pdf";

}  // namespace

std::unique_ptr<IDocumentView> ChooseDocumentView(std::string_view extension,
                                                  const PreviewTools& tools) {
  const std::string ext(extension);
  if (PatternListHolds(kWordList, ext)) return std::make_unique<CWord>(ext, tools);
  if (PatternListHolds(kPresentationList, ext)) return std::make_unique<CPPT>(ext, tools);
  if (PatternListHolds(kSpreadsheetList, ext)) return std::make_unique<CExcel>(ext, tools);
  if (PatternListHolds(kPdfList, ext)) return std::make_unique<CPDF>(tools);
  // Archives are matched by the program's file category, not a pattern list; any other extension
  // gets no converter and the caller receives null.
  if (CategoryHolds(FileCategory::kArchive, ext)) return std::make_unique<CZIP>(tools);
  return nullptr;
}

// The folder is joined directly, so it must already end in "/".
std::string PdfPagePicturePath(const PreviewTools& tools) { return tools.scanLogFolder + "tmp.jpg"; }

}  // namespace pellmoor
