// SQLite databases: page size times page count, when the count is current.

#include "signatures/catalogue_internal.h"
#include "signatures/size_scan.h"

namespace pellmoor::catalogue {

int DetectSqlite(CarveSource& source, const uint8_t* b, uint32_t n) {
  static constexpr char kMagic[] = "SQLite format 3";  // with its terminating zero
  return b && n >= 16 && At(b, n, 0, kMagic, 16) ? kTypeDb : kNoFileType;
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
        pageSize * pages <= source.maxSize)
      return pageSize * pages;
  }
  return SizeScan(source, source.maxSize);
}

namespace {
constexpr DetectorGate kSqliteGates[] = {{0, 'S'}};
}  // namespace

extern const CatalogueFormat kSqliteFormat{DetectSqlite, SizeSqlite, k4GiB, kSqliteGates};

}  // namespace pellmoor::catalogue
