// What a carved file says about itself, read from hostile bytes: the first
// byte picks the file type (and with it the reader), the next four the size
// the carver claims for the file, which may run past the device. The whole
// path is taken, from the bounded reads through the sector reader to the
// texts stored behind a record's name and read back.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "carving/carved_file_details.h"
#include "carving/file_details_parsers.h"
#include "engine/file_details.h"
#include "platform/codepage.h"
#include "memory_device.h"

using namespace pellmoor;

namespace {

constexpr std::string_view kTypes[] = {"jpg", "tif", "mp3", "pdf", "docx", "odt", "zip", "png"};
constexpr uint32_t kSector = 512;

// Stored texts come back as valid UTF-8 without control characters, the
// name stays, and a day is digits and dashes only: safe in a list, in JSON
// and as a folder name.
void ExpectPrintable(const std::string& text) {
  if (Utf16ToUtf8(Utf8ToUtf16(text)) != text) std::abort();
  for (const char c : text)
    if (static_cast<unsigned char>(c) < 0x20) std::abort();
}

void Check(const FileDetails& details) {
  FileEntryRecord record {};
  record.sourceKind = kSourceCarving;
  SetNameField(record.name, "123456789012.docx");
  StoreFileDetails(&record, details);
  if (RecordName(record) != "123456789012.docx") std::abort();
  const FileDetails back = FileDetailsOf(record);
  for (const std::string* text : {&back.taken, &back.modified, &back.camera, &back.artist, &back.title})
    ExpectPrintable(*text);
  const std::string day = DetailsDay(back);
  if (!day.empty() && (day.size() != 10 || day.find_first_not_of("0123456789-") != std::string::npos)) std::abort();
  DetailsLine(back);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::MemoryDevice device;
  if (size < 5) return 0;
  const std::string_view type = kTypes[data[0] % std::size(kTypes)];
  uint32_t claimed = 0;
  std::memcpy(&claimed, data + 1, sizeof claimed);
  data += 5;
  size -= 5;
  const SectorReader reader = device.Load(data, size, kSector);
  // Claimed sizes near the bytes given, or anywhere up to 4 GiB.
  const uint64_t fileBytes = claimed & 0x80000000u ? claimed : size + claimed % 1024;
  Check(ReadCarvedFileDetails(type, fileBytes, reader, 0, kSector));

  // The parsers over the bytes directly, unpadded, so that any read past
  // them leaves the input's heap block.
  const ByteSpan bytes(data, size);
  FileDetails direct;
  ReadJpegDetails(bytes, &direct);
  ReadTiffDetails(bytes, &direct);
  ReadId3v2Details(bytes, &direct);
  ReadId3v1Details(bytes, &direct);
  ReadPdfDetails(bytes, bytes.subspan(size / 2), &direct);
  ReadPackageXmlDetails(std::string_view(reinterpret_cast<const char*>(data), size), &direct);
  if (const auto member = FindZipMember(bytes, 0, "meta.xml"); member && member->localHeaderOffset < size)
    ReadPackageXmlDetails(ZipMemberText(bytes.subspan(member->localHeaderOffset), *member, 65536), &direct);
  Check(direct);

  // A name field holding anything at all behind its name.
  FileEntryRecord raw {};
  raw.sourceKind = kSourceCarving;
  std::memcpy(raw.name, data, std::min(size, sizeof raw.name));
  Check(FileDetailsOf(raw));
  return 0;
}
