// Windows programs, libraries and drivers (PE): the section table says where
// each section's bytes lie in the file; the file ends after the farthest of
// them, after the certificate table (an Authenticode signature) that the
// data directory places after them, or after the COFF symbol and string
// tables that unstripped programs carry. Data appended past all of them (an
// installer's payload) is not part of what the headers describe and is left
// out.

#include <algorithm>

#include "platform/endian.h"
#include "signatures/catalogue_internal.h"
#include "signatures/file_window.h"
#include "signatures/size_scan.h"

namespace pellmoor::catalogue {

namespace {

constexpr uint8_t kPeSignature[] = {'P', 'E', 0x00, 0x00};
constexpr uint16_t kImageExecutable = 0x0002;
constexpr uint16_t kImageSystem = 0x1000;
constexpr uint16_t kImageDll = 0x2000;
constexpr uint32_t kLastPeHeaderOffset = 488;  // the header's first 24 bytes stay in the sector

// COFF header fields, from the PE signature.
constexpr uint32_t kSectionCountOffset = 6;
constexpr uint32_t kSymbolTableOffset = 12;
constexpr uint32_t kSymbolCountOffset = 16;
constexpr uint32_t kSymbolBytes = 18;
constexpr uint32_t kOptionalHeaderSizeOffset = 20;
constexpr uint32_t kOptionalHeaderOffset = 24;
constexpr uint32_t kMaxSections = 96;
// Optional header fields, from its start: PE32 and PE32+ differ in where the
// data directories begin.
constexpr uint16_t kPe32Magic = 0x10B;
constexpr uint16_t kPe32PlusMagic = 0x20B;
constexpr uint32_t kSizeOfHeadersOffset = 60;
constexpr uint32_t kPe32DirectoryCountOffset = 92;
constexpr uint32_t kPe32PlusDirectoryCountOffset = 108;
constexpr uint32_t kCertificateDirectory = 4;  // its "address" is a file offset
constexpr uint32_t kDirectoryBytes = 8;
constexpr uint32_t kSectionBytes = 40;
constexpr uint32_t kRawSizeOffset = 16;
constexpr uint32_t kRawPointerOffset = 20;

// The end of the file from its headers (h: the file's first bytes, n of
// them); 0 when they do not describe one.
uint64_t PeEnd(const uint8_t* h, uint32_t n, uint32_t pe, uint64_t maxSize) {
  const uint32_t sections = Le16(h + pe + kSectionCountOffset);
  const uint32_t optionalBytes = Le16(h + pe + kOptionalHeaderSizeOffset);
  const uint64_t optional = pe + kOptionalHeaderOffset;
  const uint64_t table = optional + optionalBytes;
  if (sections == 0 || sections > kMaxSections || table + kSectionBytes * sections > n) return 0;
  const uint16_t magic = Le16(h + optional);
  if (magic != kPe32Magic && magic != kPe32PlusMagic) return 0;
  const uint32_t countAt =
      magic == kPe32Magic ? kPe32DirectoryCountOffset : kPe32PlusDirectoryCountOffset;
  if (countAt + 4 > optionalBytes) return 0;
  uint64_t end = Le32(h + optional + kSizeOfHeadersOffset);
  for (uint32_t i = 0; i < sections; ++i) {
    const uint8_t* section = h + table + kSectionBytes * i;
    const uint32_t rawBytes = Le32(section + kRawSizeOffset);
    if (rawBytes)
      end = std::max<uint64_t>(end, uint64_t{Le32(section + kRawPointerOffset)} + rawBytes);
  }
  const uint64_t directory = countAt + 4 + uint64_t{kDirectoryBytes} * kCertificateDirectory;
  if (Le32(h + optional + countAt) > kCertificateDirectory &&
      directory + kDirectoryBytes <= optionalBytes) {
    const uint8_t* certificates = h + optional + directory;
    const uint32_t certificateBytes = Le32(certificates + 4);
    if (certificateBytes)
      end = std::max<uint64_t>(end, uint64_t{Le32(certificates)} + certificateBytes);
  }
  return end <= maxSize ? end : 0;
}

// The end of the COFF symbol table and the string table after it (its first
// four bytes give its size), which linkers append right after the sections
// (end); end when there are none.
uint64_t SymbolTablesEnd(CarveSource& source, const uint8_t* b, uint32_t pe, uint64_t end) {
  constexpr uint64_t kMaxGapBeforeSymbols = 0x10000;
  const uint64_t table = Le32(b + pe + kSymbolTableOffset);
  const uint64_t symbols = Le32(b + pe + kSymbolCountOffset);
  if (symbols == 0 || table < end || table - end > kMaxGapBeforeSymbols) return end;
  const uint64_t strings = table + symbols * kSymbolBytes;
  FileWindow file(source, source.maxSize);
  const uint8_t* size = file.At(strings, 4);
  if (!size) return end;
  const uint32_t stringBytes = Le32(size);
  return strings + (stringBytes >= 4 && strings + stringBytes <= source.maxSize ? stringBytes : 0);
}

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

// The section table may lie past the first sector. Headers that reach past
// the first sector's bytes leave the file to the scan.
uint64_t SizeExecutable(CarveSource& source, const uint8_t* b, uint32_t n) {
  const uint32_t pe = n >= 64 ? Le32(b + 60) : 0;
  if (pe == 0 || pe > kLastPeHeaderOffset || pe + kOptionalHeaderOffset > n) {
    source.structureBroken = true;
    return SizeScan(source, source.maxSize);
  }
  const uint64_t tableReach = pe + kOptionalHeaderOffset +
                              Le16(b + pe + kOptionalHeaderSizeOffset) +
                              uint64_t{kSectionBytes} * Le16(b + pe + kSectionCountOffset);
  uint32_t length = 0;
  const uint8_t* h = FileStartBytes(source, b, n, tableReach, &length);
  if (const uint64_t end = h ? PeEnd(h, length, pe, source.maxSize) : 0)
    return SymbolTablesEnd(source, b, pe, end);
  source.structureBroken = true;
  return SizeScan(source, source.maxSize);
}

namespace {
constexpr DetectorGate kExecutableGates[] = {{0, 'M'}};
}  // namespace

extern const CatalogueFormat kExecutableFormat{DetectExecutable, SizeExecutable, k4GiB,
                                               kExecutableGates};

}  // namespace pellmoor::catalogue
