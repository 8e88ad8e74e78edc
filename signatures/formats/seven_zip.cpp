// 7-Zip: the start header names where the next header lies and its size; its
// CRC proves the fields. Without it, the last end-of-header pattern.

#include <zlib.h>

#include "signatures/catalogue_internal.h"
#include "platform/endian.h"
#include "signatures/size_scan.h"
#include "signatures/trailer_rules.h"

namespace pellmoor::catalogue {

namespace {

constexpr uint8_t k7z[] = {0x37, 0x7A, 0xBC, 0xAF, 0x27};
constexpr uint8_t k7zTail[] = {0x00, 0x07, 0x0B, 0x01, 0x00, 0x01,
                               0x23, 0x03, 0x01, 0x01, 0x05, 0x5D};

}  // namespace

int Detect7z(CarveSource& source, const uint8_t* b, uint32_t n) {
  return b && n >= 6 && At(b, n, 0, k7z, 5) ? kType7z : kNoFileType;
}

// 7-Zip: the start header names where the next header lies and its size;
// its CRC proves the fields.
uint64_t SevenZipSizeFromStartHeader(const uint8_t* b, uint32_t n) {
  constexpr uint64_t kLargest = k4GiB;
  constexpr uint32_t kStartHeaderCrcOffset = 8;
  constexpr uint32_t kStartHeaderOffset = 12;
  constexpr uint32_t kStartHeaderBytes = 20;
  constexpr uint64_t kSignatureHeaderBytes = 32;
  if (n < kSignatureHeaderBytes) return 0;
  const uint8_t* start = b + kStartHeaderOffset;
  if (crc32(0L, start, kStartHeaderBytes) != Le32(b + kStartHeaderCrcOffset)) return 0;
  const uint64_t nextOffset = Le64(start);
  const uint64_t nextSize = Le64(start + 8);
  if (nextSize == 0 || nextOffset > kLargest || nextSize > kLargest) return 0;
  const uint64_t size = kSignatureHeaderBytes + nextOffset + nextSize;
  return size <= kLargest ? size : 0;
}

uint64_t Size7z(CarveSource& source, const uint8_t* b, uint32_t n) {
  if (const uint64_t size = SevenZipSizeFromStartHeader(b, n)) return size;
  LastOccurrenceTrailer rule(k7zTail, sizeof k7zTail, 27);
  return SizeScan(source, source.maxSize, &rule);
}

namespace {
constexpr DetectorGate kSevenZipGates[] = {{0, '7'}};
}  // namespace

extern const CatalogueFormat kSevenZipFormat{Detect7z, Size7z, k4GiB, kSevenZipGates};

}  // namespace pellmoor::catalogue
