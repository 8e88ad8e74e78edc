#include "fs/fat/fat_allocation_bitmap.h"

namespace pellmoor {

void FatAllocationBitmap::Build(FatTable& fat, const FatBootParams& params) {
  clusters_ = params.clusterCount;
  dataStart_ = params.dataStart;
  sectorsPerCluster_ = params.sectorsPerCluster;
  bits_.assign((static_cast<uint64_t>(clusters_) + 7) / 8, 0);
  for (uint32_t i = clusters_; i < bits_.size() * 8; ++i) Set(i);
  for (uint64_t c = 2; c <= params.maxCluster(); ++c) {
    uint32_t entry = 0;
    if (fat.ReadFatEntry(static_cast<uint32_t>(c), &entry)) continue;  // unreadable: skipped
    if (entry == 0) continue;
    Set(static_cast<uint32_t>(c - 2));
    // A pointer marks its target too; one past the volume is ignored.
    if (!fat.IsEndOfChain(entry) && params.IsDataCluster(entry)) Set(entry - 2);
  }
}

void FatAllocationBitmap::NextFreeRange(uint64_t* sector, uint64_t* count,
                                        uint64_t areaSectors) const {
  *count = 0;
  if (*sector >= areaSectors) {
    *sector = areaSectors;
    return;
  }
  if (bits_.empty()) return;
  // Sectors in front of the data area (boot sector, FATs, root area) are not
  // clusters: the search starts at the first cluster.
  const uint64_t rel = *sector > dataStart_ ? *sector - dataStart_ : 0;
  uint64_t c = rel / sectorsPerCluster_;
  if (c >= clusters_) return;
  uint64_t free = c;
  while (free < clusters_ && InUse(static_cast<uint32_t>(free))) {
    if (free % 8 == 0 && bits_[free / 8] == 0xFF) free += 8;  // whole used bytes at once
    else ++free;
  }
  if (free >= clusters_) return;
  uint64_t end = free;
  while (end < clusters_ && !InUse(static_cast<uint32_t>(end))) {
    if (end % 8 == 0 && bits_[end / 8] == 0 && end + 8 <= clusters_) end += 8;
    else ++end;
  }
  uint64_t start = free == c ? rel : free * sectorsPerCluster_;
  uint64_t run = end * sectorsPerCluster_ - start;
  start += dataStart_;
  if (start >= areaSectors) {
    *sector = areaSectors;
    return;
  }
  if (run > areaSectors - start) run = areaSectors - start;
  *sector = start;
  *count = run;
}

}  // namespace pellmoor
