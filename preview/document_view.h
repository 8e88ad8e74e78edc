#pragma once
// Converters that turn a previewed document into text (or, for PDF, into a
// picture of its first page), chosen by the file's extension.

#include <memory>
#include <string>
#include <string_view>

#include "preview/preview_limits.h"

namespace pellmoor {

// Where the converters find their programs. The defaults are the installed
// tools; tests put stand-ins here.
struct PreviewTools {
  std::string programFolder;  // holds Player, Player1, tool and Extract
  std::string scanLogFolder;  // ends in "/"; the PDF page picture goes here
  std::string catdoc = "catdoc";
  std::string xls2csv = "xls2csv";
  std::string catppt = "catppt";
  std::string soffice = "soffice";  // used when installed and the above fail
  int timeoutMs = kConverterTimeoutMs;
};

class IDocumentView {
 public:
  virtual ~IDocumentView() = default;
  // 0 with the text (UTF-8); kErrorInvalidParameter when the tool produced
  // nothing; kErrorTimeout when it had to be ended; another status otherwise.
  virtual int Convert(const std::string& sourcePath, std::string* text) = 0;
};

// The converter for a lower-cased extension: the first list holding it of
// CWord, CPPT, CExcel, CPDF and CZIP; none for other extensions.
std::unique_ptr<IDocumentView> ChooseDocumentView(std::string_view lowerExtension,
                                                  const PreviewTools& tools);

// Where CPDF leaves the first page's picture: "tmp.jpg" of the ScanLog folder.
std::string PdfPagePicturePath(const PreviewTools& tools);

}  // namespace pellmoor
