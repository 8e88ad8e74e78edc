#pragma once
// Text from other programs and from files that are text already.

#include <string>
#include <vector>

#include "preview/document_view.h"

namespace pellmoor {

// Runs a program that prints a document's text, bounded by the tools' time
// limit and the preview's text limit. 0 with the text (valid UTF-8),
// kErrorTimeout when it was ended, kErrorInvalidParameter when it printed
// nothing, or the status of a failed start.
int RunTextProgram(const std::vector<std::string>& argv, int timeoutMs, std::string* text);

// The first bytes of a file that is text already (rtf, csv, ics, vcf), up to
// the preview's text limit, as valid UTF-8.
int ReadPlainText(const std::string& path, std::string* text);

// LibreOffice headless converting a document to text ("txt:Text") or a sheet
// to "csv" in a private folder, with a profile of its own there, so that the
// job never goes to an office program the user runs. kErrorNotSupported when
// LibreOffice is not installed.
int ConvertWithOffice(const PreviewTools& tools, const std::string& sourcePath,
                      const std::string& filter, std::string* text);

// A legacy document through its text program (catdoc, xls2csv, catppt),
// falling back to LibreOffice when the program is missing or fails; a
// program that hangs is not tried again by another.
int ConvertLegacy(const PreviewTools& tools, const std::string& program,
                  const std::string& sourcePath, const std::string& officeFilter,
                  std::string* text);

// Text as valid UTF-8: invalid sequences become U+FFFD.
std::string ValidUtf8(const std::string& text);

// An absolute path, so that no program takes a file name for an option.
std::string AbsolutePath(const std::string& path);

}  // namespace pellmoor
