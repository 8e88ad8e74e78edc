// Drives the in-process office readers over fuzzer bytes written to a file.
// An odd first byte: the bytes are the whole package (damaged zips). An even
// one: the rest is an XML part packed into a valid zip under the name its
// format reads, so that the XML walkers see the input.
#include <unistd.h>
#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "preview/office_text.h"

namespace {

const std::string& WorkFile() {
  static const std::string path = [] {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("pellmoor-fuzz-office-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    static const std::filesystem::path folder = dir;
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(folder, ec);
    });
    return (dir / "input").string();
  }();
  return path;
}

void AddPart(zip_t* archive, const char* name, const std::string& data) {
  // libzip copies the bytes only at zip_close, so the data must live until then.
  zip_source_t* source = zip_source_buffer(archive, data.data(), data.size(), 0);
  if (source && zip_file_add(archive, name, source, ZIP_FL_OVERWRITE) < 0) zip_source_free(source);
}

bool WritePackage(pellmoor::OfficeFormat format, const std::string& xml) {
  int error = 0;
  zip_t* archive = zip_open(WorkFile().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) return false;
  const std::size_t split = xml.find('\0');
  const std::string first = xml.substr(0, split);
  const std::string second = split == std::string::npos ? std::string() : xml.substr(split + 1);
  switch (format) {
    case pellmoor::kOfficeWordprocessing: AddPart(archive, "word/document.xml", xml); break;
    case pellmoor::kOfficeSpreadsheet:
      AddPart(archive, "xl/sharedStrings.xml", first);
      AddPart(archive, "xl/worksheets/sheet1.xml", second);
      break;
    case pellmoor::kOfficePresentation:
      AddPart(archive, "ppt/slides/slide1.xml", first);
      AddPart(archive, "ppt/slides/slide2.xml", second);
      break;
    default: AddPart(archive, "content.xml", xml); break;
  }
  return zip_close(archive) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const auto format = static_cast<pellmoor::OfficeFormat>(1 + (data[0] >> 1) % 4);
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] & 1) {
    std::ofstream(WorkFile(), std::ios::binary | std::ios::trunc) << rest;
  } else if (!WritePackage(format, rest)) {
    return 0;
  }
  std::string text;
  if (pellmoor::ExtractOfficeText(WorkFile(), format, &text) == 0 && text.empty()) __builtin_trap();
  return 0;
}
