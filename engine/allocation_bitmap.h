#pragma once
// Free-space lookup in a volume's allocation bitmap: one bit per cluster,
// least significant bit first, set = in use.

#include <cstdint>
#include <vector>

namespace pellmoor {

struct AllocationBitmap {
  std::vector<uint8_t> bits;
  uint64_t validBytes = 0;  // bytes of bits that describe clusters
};

// Moves *sector (relative to the area start) to the next free cluster and
// sets *count to the sectors of that free run, clipped to the area. A sector
// past the area moves to its end with count 0; a sector whose cluster lies
// beyond the bitmap keeps its place with count 0; when no free cluster
// follows, the sector stays and count is 0.
void NextFreeRangeInBitmap(const AllocationBitmap& bitmap, uint32_t sectorsPerCluster,
                           uint64_t areaSectors, uint64_t* sector, uint64_t* count);

}  // namespace pellmoor
