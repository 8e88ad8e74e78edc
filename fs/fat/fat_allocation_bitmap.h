#pragma once
// One bit per data cluster (set = in use), built from the first FAT, so that
// the deep scans can visit the free parts of a volume only.

#include <cstdint>
#include <vector>

#include "fs/fat/fat_boot_params.h"
#include "fs/fat/fat_table.h"

namespace pellmoor {

class FatAllocationBitmap {
 public:
  // Bit (i - 2) stands for cluster i. A cluster is in use when its entry is not
  // 0 or another entry points to it; bits past the last cluster count as used.
  void Build(FatTable& fat, const FatBootParams& params);
  bool empty() const { return bits_.empty(); }
  bool InUse(uint32_t clusterIndex) const {
    return (bits_[clusterIndex / 8] >> (clusterIndex % 8)) & 1;
  }

  // Moves *sector (relative to the volume start) to the next free cluster at or
  // after it and sets *count to the free sectors from there, clipped to the
  // area. At or past the area's end: *sector = areaSectors, count 0. With no
  // free cluster ahead (or no bitmap) the sector stays and the count is 0.
  void NextFreeRange(uint64_t* sector, uint64_t* count, uint64_t areaSectors) const;

 private:
  void Set(uint32_t clusterIndex) { bits_[clusterIndex / 8] |= 1u << (clusterIndex % 8); }
  std::vector<uint8_t> bits_;
  uint32_t clusters_ = 0;
  uint64_t dataStart_ = 0;
  uint32_t sectorsPerCluster_ = 1;
};

}  // namespace pellmoor
