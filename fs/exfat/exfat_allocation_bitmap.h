#pragma once
// The exFAT allocation bitmap (one bit per cluster from cluster 2, set = in
// use), read from the file the root folder names, so that the deep scan
// visits the free clusters only.

#include <cstdint>

#include "engine/allocation_bitmap.h"
#include "fs/exfat/exfat_volume.h"

namespace pellmoor {

class ExfatAllocationBitmap {
 public:
  // Reads the bitmap whose first cluster and length the root's bitmap entry
  // gives. 0, kErrorFileCorrupt for a bitmap too short for the volume, or a
  // read status.
  int Load(const ExfatVolume& volume, uint32_t firstCluster, uint64_t bytes);
  bool loaded() const { return loaded_; }
  bool InUse(uint32_t cluster) const;

  // Moves *sector (relative to the volume start) to the next free cluster at
  // or after it and sets *count to the free sectors from there, clipped to
  // the area; the contract of NextFreeRangeInBitmap.
  void NextFreeRange(uint64_t* sector, uint64_t* count, uint64_t areaSectors) const;

 private:
  AllocationBitmap bitmap_;
  uint64_t heapOffset_ = 0;
  uint32_t sectorsPerCluster_ = 1;
  bool loaded_ = false;
};

}  // namespace pellmoor
