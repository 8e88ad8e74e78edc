/*
 * Finds the next free run of sectors in an area from a cluster allocation bitmap.
 * NextFreeRangeInBitmap turns the sector into a cluster, calls FindBit once to reach the next
 * clear bit and again to reach the set bit after it, then turns that cluster distance back into
 * sectors and clips the result to the area.
 */
#include "engine/allocation_bitmap.h"

#include <algorithm>

namespace pellmoor {

namespace {

bool InUse(const std::vector<uint8_t>& bits, uint64_t cluster) {
  return (bits[cluster / 8] >> (cluster % 8)) & 1;
}

// First cluster in [from, end) whose bit equals `used`, or end. Whole bytes
// that cannot hold one are skipped at once: bitmaps of large volumes are long.
uint64_t FindBit(const std::vector<uint8_t>& bits, uint64_t from, uint64_t end, bool used) {
  // When looking for a free cluster, bytes of 0xFF (eight used clusters) are skipped; when looking
  // for a used one, bytes of 0x00 are skipped.
  const uint8_t skip = used ? 0x00 : 0xFF;
  uint64_t c = from;
  while (c < end) {
    if (c % 8 == 0 && end - c >= 8 && bits[c / 8] == skip) {
      c += 8;
      continue;
    }
    if (InUse(bits, c) == used) return c;
    ++c;
  }
  return end;
}

}  // namespace

void NextFreeRangeInBitmap(const AllocationBitmap& bitmap, uint32_t sectorsPerCluster,
                           uint64_t areaSectors, uint64_t* sector, uint64_t* count) {
  *count = 0;
  if (*sector > areaSectors) {
    *sector = areaSectors;
    return;
  }
  // Clamped so that a validBytes larger than the vector never reads past its end.
  const uint64_t validBytes = std::min<uint64_t>(bitmap.validBytes, bitmap.bits.size());
  const uint64_t clusters = validBytes * 8;
  if (sectorsPerCluster != 0) {
    const uint64_t cluster = *sector / sectorsPerCluster;
    if (cluster < clusters) {
      const uint64_t freeCluster = FindBit(bitmap.bits, cluster, clusters, false);
      if (freeCluster < clusters) {
        *sector += (freeCluster - cluster) * sectorsPerCluster;
        const uint64_t usedCluster = FindBit(bitmap.bits, freeCluster, clusters, true);
        *count = (usedCluster - freeCluster) * sectorsPerCluster;
      }
    }
  }
  if (*sector >= areaSectors)
    *count = 0;
  else if (*count > areaSectors - *sector)
    *count = areaSectors - *sector;
}

}  // namespace pellmoor
