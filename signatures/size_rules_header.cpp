// Size rules that read the size from the file's own header: RIFF, ASF, SWF,
// cabinets, bitmaps, fonts, icons, 7-Zip and SQLite. Sizes are clipped to
// their caps.

#include <zlib.h>

#include <algorithm>

#include "signatures/catalogue_internal.h"
#include "signatures/size_scan.h"
#include "platform/endian.h"

namespace pellmoor::catalogue {

namespace {

constexpr uint8_t kAsfFileProperties[] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                          0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};

// The directory of a font or icon may reach past the first sector: then the
// first 64 KiB of the file are read into the work buffer and used instead.
// Returns null (size: one sector) when they cannot be read.
const uint8_t* WithDirectory(CarveSource& source, const uint8_t* b, uint32_t n, uint64_t needed,
                             uint32_t* length) {
  *length = n;
  if (needed <= n) return b;
  const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(
      kCarvingWorkBufferBytes / source.sectorSize, source.SectorsLeftFrom(source.startSector)));
  uint32_t got = 0;
  if (count == 0 ||
      source.Read(source.startSector, count, source.WorkBuffer(), kCarvingWorkBufferBytes, &got) ||
      got == 0)
    return nullptr;
  *length = got;
  return source.WorkBuffer();
}

}  // namespace

uint64_t SizeRiff(CarveSource& source, const uint8_t* b, uint32_t n) {
  return n >= 8 ? uint64_t{Le32(b + 4)} + 8 : source.sectorSize;
}

uint64_t SizeAsf(CarveSource& source, const uint8_t* b, uint32_t n) {
  if (n <= 30) return source.sectorSize;
  const uint8_t* object = FindForward(n - 30, b + 30, kAsfFileProperties, 16);
  if (!object) return source.sectorSize;
  const uint64_t at = static_cast<uint64_t>(object - b);
  if (at + 92 > n) return source.sectorSize;
  if (Le32(object + 88) & 1) return source.sectorSize;  // broadcast: the size is not known
  return std::min<uint64_t>(Le64(object + 40), k256MiB);
}

uint64_t SizeSwf(CarveSource& source, const uint8_t* b, uint32_t n) {
  if (n >= 8 && AtText(b, n, 0, "FWS")) return std::min<uint64_t>(Le32(b + 4), k256MiB);
  return source.sectorSize;  // compressed: the length counts the inflated data
}

uint64_t SizeCabinet(CarveSource& source, const uint8_t* b, uint32_t n) {
  return n >= 36 ? std::min<uint64_t>(Le32(b + 8), k1GiB) : source.sectorSize;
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

uint64_t SizeFont(CarveSource& source, const uint8_t* b, uint32_t n) {
  if (n < 6) return source.sectorSize;
  const uint32_t tables = Be16(b + 4);
  uint32_t length = 0;
  const uint8_t* d = WithDirectory(source, b, n, 12 + 16ull * tables, &length);
  if (!d) return source.sectorSize;
  uint64_t size = 0;
  for (uint32_t i = 0; i < tables && 12 + 16ull * (i + 1) <= length; ++i) {
    const uint8_t* record = d + 12 + 16 * i;
    size = std::max<uint64_t>(size, uint64_t{Be32(record + 8)} + Be32(record + 12));
  }
  // Tables are padded to whole 4-byte words, the last one too.
  return (size + 3) / 4 * 4;
}

uint64_t SizeIcon(CarveSource& source, const uint8_t* b, uint32_t n) {
  if (n < 6) return source.sectorSize;
  const uint32_t images = Le16(b + 4);
  if (images == 0) return source.sectorSize;
  uint32_t length = 0;
  const uint8_t* d = WithDirectory(source, b, n, 6 + 16ull * images, &length);
  if (!d || 6 + 16ull * images > length) return source.sectorSize;
  const uint8_t* last = d + 6 + 16 * (images - 1);
  return uint64_t{Le32(last + 12)} + Le32(last + 8);
}

// 7-Zip: the start header names where the next header lies and its size;
// its CRC proves the fields.
uint64_t SevenZipSizeFromStartHeader(const uint8_t* b, uint32_t n) {
  constexpr uint32_t kStartHeaderCrcOffset = 8;
  constexpr uint32_t kStartHeaderOffset = 12;
  constexpr uint32_t kStartHeaderBytes = 20;
  constexpr uint64_t kSignatureHeaderBytes = 32;
  if (n < kSignatureHeaderBytes) return 0;
  const uint8_t* start = b + kStartHeaderOffset;
  if (crc32(0L, start, kStartHeaderBytes) != Le32(b + kStartHeaderCrcOffset)) return 0;
  const uint64_t nextOffset = Le64(start);
  const uint64_t nextSize = Le64(start + 8);
  if (nextSize == 0 || nextOffset > k4GiB || nextSize > k4GiB) return 0;
  const uint64_t size = kSignatureHeaderBytes + nextOffset + nextSize;
  return size <= k4GiB ? size : 0;
}

// SQLite: page size times page count, when the count is current (the
// "version valid for" field matches the change counter).
uint64_t SizeSqlite(CarveSource& source, const uint8_t* b, uint32_t n) {
  constexpr uint32_t kPageSizeOffset = 16;
  constexpr uint32_t kChangeCounterOffset = 24;
  constexpr uint32_t kPageCountOffset = 28;
  constexpr uint32_t kValidForOffset = 92;
  constexpr uint32_t kLargestPageMark = 1;  // page size 65536
  constexpr uint32_t kMinPageSize = 512;
  constexpr uint32_t kMaxPageSize = 65536;
  if (n >= kValidForOffset + 4 && Be32(b + kValidForOffset) == Be32(b + kChangeCounterOffset)) {
    const uint32_t field = Be16(b + kPageSizeOffset);
    const uint64_t pageSize = field == kLargestPageMark ? kMaxPageSize : field;
    const uint64_t pages = Be32(b + kPageCountOffset);
    const bool powerOfTwo = (pageSize & (pageSize - 1)) == 0;
    if (powerOfTwo && pageSize >= kMinPageSize && pageSize <= kMaxPageSize && pages > 0 &&
        pageSize * pages <= k4GiB)
      return pageSize * pages;
  }
  return SizeScan(source, k4GiB);
}

}  // namespace pellmoor::catalogue
