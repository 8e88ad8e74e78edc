/*
 * Loads the exFAT allocation bitmap into memory through ExtractExfatData and answers whether a
 * cluster is in use and where the next run of free sectors starts. Load must succeed before the
 * queries mean anything: until then InUse reports every cluster as used and NextFreeRange returns
 * no range. The queries share the bitmap bytes, the heap offset and the cluster size copied at
 * load.
 */
#include "fs/exfat/exfat_allocation_bitmap.h"

#include "fs/exfat/exfat_extract.h"
#include "platform/os_error.h"

namespace pellmoor {

int ExfatAllocationBitmap::Load(const ExfatVolume& volume, uint32_t firstCluster, uint64_t bytes) {
  loaded_ = false;
  bitmap_ = {};
  // One bit per cluster, rounded up: 10 clusters need (10 + 7) / 8 = 2 bytes.
  const uint64_t needed = (uint64_t{volume.params.clusterCount} + 7) / 8;
  if (bytes < needed) return kErrorFileCorrupt;
  ExfatDataPlan plan;
  plan.firstCluster = firstCluster;
  plan.dataLength = plan.validLength = needed;
  bitmap_.bits.reserve(needed);
  const int status = ExtractExfatData(volume, plan, needed, [&](const uint8_t* data, uint32_t n) {
    bitmap_.bits.insert(bitmap_.bits.end(), data, data + n);
    return 0;
  });
  if (status != kErrorSuccess) return status;
  if (bitmap_.bits.size() < needed) return kErrorReadFault;
  // Bits past the last cluster describe nothing.
  const uint32_t tail = volume.params.clusterCount % 8;
  // With 10 clusters the tail is 2, so 0xFF << 2 sets bits 2 to 7 of the last byte and marks the
  // absent clusters used, which keeps free ranges inside the heap.
  if (tail) bitmap_.bits.back() |= static_cast<uint8_t>(0xFF << tail);
  bitmap_.validBytes = needed;
  heapOffset_ = volume.params.clusterHeapOffset;
  sectorsPerCluster_ = volume.params.sectorsPerCluster;
  loaded_ = true;
  return kErrorSuccess;
}

bool ExfatAllocationBitmap::InUse(uint32_t cluster) const {
  // Clusters 0 and 1 do not exist, and an unloaded bitmap knows nothing, so both count as used.
  if (!loaded_ || cluster < 2) return true;
  const uint64_t bit = cluster - 2;
  if (bit / 8 >= bitmap_.bits.size()) return true;
  return (bitmap_.bits[bit / 8] >> (bit % 8)) & 1;
}

void ExfatAllocationBitmap::NextFreeRange(uint64_t* sector, uint64_t* count,
                                          uint64_t areaSectors) const {
  *count = 0;
  if (*sector >= areaSectors) {
    *sector = areaSectors;
    return;
  }
  if (!loaded_ || areaSectors <= heapOffset_) return;
  // The boot regions and the FAT in front of the heap are no clusters.
  uint64_t inHeap = *sector > heapOffset_ ? *sector - heapOffset_ : 0;
  NextFreeRangeInBitmap(bitmap_, sectorsPerCluster_, areaSectors - heapOffset_, &inHeap, count);
  if (*count == 0) return;
  *sector = inHeap + heapOffset_;
}

}  // namespace pellmoor
