// Windows bitmaps: the detector (a known information header) and the file
// size the header states.

#include "signatures/catalogue_internal.h"
#include "platform/endian.h"

namespace pellmoor::catalogue {

int DetectBmp(CarveSource& source, const uint8_t* b, uint32_t n) {
  if (!b || n < 40 || !(AtText(b, n, 0, "BM") || AtText(b, n, 0, "BA"))) return kNoFileType;
  // The information header of Windows 3 (40 bytes), with bit masks (52, 56),
  // or of versions 4 (108) and 5 (124).
  const uint32_t header = Le32(b + 14);
  const bool knownHeader =
      header == 40 || header == 52 || header == 56 || header == 108 || header == 124;
  return Le16(b + 6) == 0 && Le16(b + 8) == 0 && knownHeader ? kTypeBmp : kNoFileType;
}

// The file size field, when the pixel data offset lies between the headers'
// end and it; otherwise nothing is known beyond the first sector.
uint64_t SizeBmp(CarveSource& source, const uint8_t* b, uint32_t n) {
  constexpr uint32_t kFileHeaderBytes = 14;
  if (n < kFileHeaderBytes + 4) return source.sectorSize;
  const uint64_t size = Le32(b + 2);
  const uint64_t pixels = Le32(b + 10);
  const uint64_t headersEnd = kFileHeaderBytes + uint64_t{Le32(b + kFileHeaderBytes)};
  if (pixels < headersEnd || pixels > size) return source.sectorSize;
  return std::min<uint64_t>(size, k128MiB);
}

namespace {
constexpr DetectorGate kBitmapGates[] = {{0, 'B'}};
}  // namespace

extern const CatalogueFormat kBitmapFormat{DetectBmp, SizeBmp, k128MiB, kBitmapGates};

}  // namespace pellmoor::catalogue
