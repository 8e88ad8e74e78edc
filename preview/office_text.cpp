/*
 * Reads office text in-process. OfficeFormatOf maps an extension to a package format.
 * ExtractOfficeText opens the zip package and hands it, with one TextSink, to that format's
 * reader. NumberedParts supplies the ordered slide or sheet parts that those readers walk.
 */
#include "preview/office_text.h"

#include <algorithm>
#include <utility>

#include "platform/codepage.h"
#include "platform/os_error.h"
#include "preview/office_text_internal.h"
#include "preview/preview_limits.h"

namespace pellmoor {

OfficeFormat OfficeFormatOf(std::string_view extension) {
  struct Entry {
    std::string_view extension;
    OfficeFormat format;
  };
  static constexpr Entry kFormats[] = {
      {"docx", kOfficeWordprocessing}, {"dotx", kOfficeWordprocessing},
      {"docm", kOfficeWordprocessing}, {"dotm", kOfficeWordprocessing},
      {"xlsx", kOfficeSpreadsheet},    {"xlsm", kOfficeSpreadsheet},
      {"pptx", kOfficePresentation},   {"pptm", kOfficePresentation},
      {"ppsx", kOfficePresentation},   {"ppsm", kOfficePresentation},
      {"odt", kOfficeOpenDocument},    {"ods", kOfficeOpenDocument},
      {"odp", kOfficeOpenDocument},
  };
  // Linear search; any extension not in the table, including an upper-case one, gives kOfficeNone.
  for (const Entry& e : kFormats)
    if (e.extension == extension) return e.format;
  return kOfficeNone;
}

std::vector<std::string> NumberedParts(const ZipPackage& package, std::string_view prefix) {
  constexpr std::string_view kSuffix = ".xml";
  constexpr std::size_t kMaxDigits = 9;
  std::vector<std::pair<long, std::string>> parts;
  for (const std::string& name : package.Names()) {
    // The name must be longer than prefix plus ".xml", so at least one character lies between the
    // two.
    if (name.size() <= prefix.size() + kSuffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0)
      continue;
    const std::string_view digits(name.data() + prefix.size(),
                                  name.size() - prefix.size() - kSuffix.size());
    // Nine digits at most keeps stol in range; a name with any non-digit between prefix and suffix
    // is skipped.
    if (digits.size() > kMaxDigits ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    parts.emplace_back(std::stol(std::string(digits)), name);
  }
  // Sorting by number puts slide2 before slide10, which name order would not.
  std::sort(parts.begin(), parts.end());
  // Cutting after the sort keeps the lowest-numbered parts.
  if (parts.size() > kMaxPackageParts) parts.resize(kMaxPackageParts);
  std::vector<std::string> names;
  for (auto& p : parts) names.push_back(std::move(p.second));
  return names;
}

int ExtractOfficeText(const std::string& path, OfficeFormat format, std::string* text) {
  text->clear();
  ZipPackage package;
  if (int status = package.Open(path)) return status;
  TextSink sink;
  // An unknown format keeps this status and returns it, since the sink stays empty.
  int status = kErrorInvalidParameter;
  switch (format) {
    case kOfficeWordprocessing: status = ReadWordprocessingText(package, sink); break;
    case kOfficeSpreadsheet: status = ReadSpreadsheetText(package, sink); break;
    case kOfficePresentation: status = ReadPresentationText(package, sink); break;
    case kOfficeOpenDocument: status = ReadOpenDocumentText(package, sink); break;
    default: break;
  }
  // Text found before a damaged or oversized part still shows what the file is.
  if (sink.Empty()) return status != kErrorSuccess ? status : kErrorInvalidParameter;
  // A cut at the limit may split a character: make it valid UTF-8 again.
  *text = Utf16ToUtf8(Utf8ToUtf16(sink.Take()));
  return kErrorSuccess;
}

}  // namespace pellmoor
