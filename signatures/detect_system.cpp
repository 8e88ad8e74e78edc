// Detectors of programs (recognised, not carved), ghost images and TrueType
// fonts.

#include "signatures/catalogue_internal.h"
#include "platform/endian.h"

namespace pellmoor::catalogue {

namespace {
constexpr uint8_t kPeSignature[] = {'P', 'E', 0x00, 0x00};
constexpr uint8_t kGhost[] = {0xFE, 0xEF, 0x00, 0x00};
constexpr uint8_t kFontVersion[] = {0x00, 0x01, 0x00, 0x00};
constexpr uint16_t kImageExecutable = 0x0002;
constexpr uint16_t kImageSystem = 0x1000;
constexpr uint16_t kImageDll = 0x2000;
constexpr uint32_t kLastPeHeaderOffset = 488;  // the header's first 24 bytes stay in the sector
}  // namespace

int DetectExecutable(CarveSource& source, const uint8_t* b, uint32_t n) {
  if (!b || n < 512 || !AtText(b, n, 0, "MZ")) return kNoFileType;
  const uint32_t pe = Le32(b + 60);
  if (pe > kLastPeHeaderOffset || !At(b, n, pe, kPeSignature, 4)) return kNoFileType;
  const uint16_t characteristics = Le16(b + pe + 22);
  if (!(characteristics & kImageExecutable)) return kNoFileType;
  if (characteristics & kImageSystem) return kTypeSys;
  if (characteristics & kImageDll) return kTypeDll;
  return kTypeExe;
}

int DetectGhost(CarveSource& source, const uint8_t* b, uint32_t n) {
  return b && n >= 4 && At(b, n, 0, kGhost, 4) ? kTypeGho : kNoFileType;
}

namespace {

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

}  // namespace pellmoor::catalogue
