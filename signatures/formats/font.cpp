// TrueType and OpenType fonts: the table directory (its search fields agree
// with its table count) and the farthest table end, padded to a word.

#include "signatures/catalogue_internal.h"
#include "signatures/size_scan.h"

namespace pellmoor::catalogue {

namespace {

constexpr uint8_t kFontVersion[] = {0x00, 0x01, 0x00, 0x00};
constexpr uint32_t kMaxFontTables = 64;

// The binary-search fields of the table directory agree with its table
// count, and every record has a tag of four printable characters and data
// after the directory: a font's own directory, whatever table comes first.
bool IsFontDirectory(const uint8_t* b, uint32_t n, uint32_t tables) {
  const uint64_t directoryEnd = 12 + 16ull * tables;
  if (tables > kMaxFontTables || directoryEnd > n) return false;
  uint32_t power = 1;
  uint32_t log = 0;
  while (power * 2 <= tables) power *= 2, ++log;
  if (Be16(b + 6) != power * 16 || Be16(b + 8) != log || Be16(b + 10) != (tables - power) * 16)
    return false;
  for (uint32_t i = 0; i < tables; ++i) {
    const uint8_t* record = b + 12 + 16 * i;
    for (int k = 0; k < 4; ++k)
      if (record[k] < 0x20 || record[k] > 0x7E) return false;
    if (Be32(record + 8) < directoryEnd) return false;
  }
  return true;
}

}  // namespace

int DetectFont(CarveSource& source, const uint8_t* b, uint32_t n) {
  if (!b || n < 16 || !At(b, n, 0, kFontVersion, 4)) return kNoFileType;
  const uint32_t tables = Be16(b + 4);
  if (tables == 0) return kNoFileType;
  if (IsFontDirectory(b, n, tables)) return kTypeTtf;
  if (Be16(b + 6) == 0 || Be16(b + 8) == 0 || Be16(b + 10) == 0) return kNoFileType;
  const uint64_t directoryEnd = 16 + 16ull * tables;
  if (directoryEnd > n) return kNoFileType;
  return At(b, n, static_cast<uint32_t>(12 + 16 * tables), kFontVersion, 4) ? kTypeTtf
                                                                            : kNoFileType;
}

uint64_t SizeFont(CarveSource& source, const uint8_t* b, uint32_t n) {
  if (n < 6) return source.sectorSize;
  const uint32_t tables = Be16(b + 4);
  uint32_t length = 0;
  const uint8_t* d = FileStartBytes(source, b, n, 12 + 16ull * tables, &length);
  if (!d) return source.sectorSize;
  uint64_t size = 0;
  for (uint32_t i = 0; i < tables && 12 + 16ull * (i + 1) <= length; ++i) {
    const uint8_t* record = d + 12 + 16 * i;
    size = std::max<uint64_t>(size, uint64_t{Be32(record + 8)} + Be32(record + 12));
  }
  // Tables are padded to whole 4-byte words, the last one too.
  return (size + 3) / 4 * 4;
}

namespace {
constexpr DetectorGate kFontGates[] = {{1, 0x01}};
}  // namespace

extern const CatalogueFormat kFontFormat{DetectFont, SizeFont, k64GiB, kFontGates};

}  // namespace pellmoor::catalogue
