#pragma once
// The readers of each package format, behind ExtractOfficeText.

#include "preview/text_sink.h"
#include "preview/zip_package.h"

namespace pellmoor {

int ReadWordprocessingText(ZipPackage& package, TextSink& sink);
int ReadSpreadsheetText(ZipPackage& package, TextSink& sink);
int ReadPresentationText(ZipPackage& package, TextSink& sink);
int ReadOpenDocumentText(ZipPackage& package, TextSink& sink);

// Parts named prefix + number + ".xml" ("ppt/slides/slide12.xml"), in the
// order of their numbers, at most the package-part limit.
std::vector<std::string> NumberedParts(const ZipPackage& package, std::string_view prefix);

}  // namespace pellmoor
