/*
 * Reads the first FAT through a sliding window of 16384 entries and builds cluster sequences from
 * it. ExfatClusterRun chooses its mode once, at construction: follow the FAT, step contiguously,
 * or step over bitmap-used clusters. Next then hands out the clusters one by one. ExfatChainToEnd
 * follows the FAT with no known length, bounded by the cluster count and by repeats.
 */
#include "fs/exfat/exfat_volume.h"

#include <algorithm>
#include <set>

#include "fs/exfat/exfat_allocation_bitmap.h"
#include "platform/endian.h"
#include "platform/os_error.h"

namespace pellmoor {

void ExfatFat::Attach(const SectorReader* reader, uint64_t fatSector, const ExfatBootParams& params) {
  reader_ = reader;
  fatSector_ = fatSector;
  bytesPerSector_ = params.bytesPerSector;
  // The count includes the two reserved entries 0 and 1, so clusters up to clusterCount + 1 can be
  // looked up.
  entries_ = uint64_t{params.clusterCount} + 2;
  // No window is held yet, so the first Entry call always reads.
  windowFirst_ = UINT64_MAX;
  window_.clear();
}

uint32_t ExfatFat::Entry(uint32_t cluster) {
  if (!reader_ || cluster >= entries_) return 0;
  // Windows start at multiples of 16384 entries. Cluster 20000 falls in the window starting at
  // 16384, read from FAT sector 16384 / 128 = 128 with 512-byte sectors, at byte offset (20000 -
  // 16384) * 4 = 14464.
  const uint64_t first = cluster / kWindowEntries * kWindowEntries;
  if (first != windowFirst_) {
    const uint32_t entriesPerSector = bytesPerSector_ / 4;
    const uint64_t entries = std::min<uint64_t>(kWindowEntries, entries_ - first);
    const auto sectors = static_cast<uint32_t>((entries + entriesPerSector - 1) / entriesPerSector);
    window_.assign(uint64_t{sectors} * bytesPerSector_, 0);
    uint32_t got = 0;
    ReadSectors(sectors, *reader_, window_.data(), fatSector_ + first / entriesPerSector,
                bytesPerSector_, &got);
    // A short read shrinks the window, so an entry past what was read returns 0.
    window_.resize(uint64_t{got} * bytesPerSector_);
    windowFirst_ = first;
  }
  const uint64_t offset = (cluster - first) * 4;
  return offset + 4 <= window_.size() ? Le32(window_.data() + offset) : 0;
}

ExfatClusterRun::ExfatClusterRun(const ExfatVolume& volume, uint32_t firstCluster, uint64_t bytes,
                                 bool noFatChain)
    : volume_(volume), first_(firstCluster) {
  const uint32_t clusterBytes = volume.params.clusterBytes();
  // The length is rounded up to whole clusters: 10000 bytes with 4096-byte clusters gives 3.
  clusters_ = clusterBytes ? (bytes + clusterBytes - 1) / clusterBytes : 0;
  followsFat_ = !noFatChain && ChainFits();
  // Skipping in-use clusters applies only to data that should have a FAT chain but whose chain
  // does not fit its length, and only when a bitmap was loaded.
  skipsUsed_ = !noFatChain && !followsFat_ && volume.bitmap && volume.bitmap->loaded();
}

bool ExfatClusterRun::ChainFits() {
  if (!volume_.fat || clusters_ == 0 || clusters_ > volume_.params.clusterCount) return false;
  uint32_t cluster = first_;
  for (uint64_t i = 0; i < clusters_; ++i) {
    if (!volume_.params.IsDataCluster(cluster)) return false;
    const uint32_t next = volume_.fat->Entry(cluster);
    // The chain must end exactly at the last cluster the length needs. A chain that is longer,
    // shorter or ends elsewhere is not followed.
    if (i + 1 == clusters_) return next == kExfatEndOfChain;
    // A chain that returns to where it came from holds the same data twice.
    if (next == cluster || next == first_) return false;
    cluster = next;
  }
  return false;
}

bool ExfatClusterRun::Next(uint32_t* cluster) {
  if (given_ >= clusters_) return false;
  uint32_t next = first_;
  if (given_ > 0) {
    // A FAT entry of UINT32_MAX, the end-of-chain mark, stops the run here.
    if (current_ == UINT32_MAX) return false;
    next = followsFat_ ? volume_.fat->Entry(current_) : current_ + 1;
    if (skipsUsed_) {
      const uint64_t end = uint64_t{volume_.params.clusterCount} + 2;
      while (next < end && volume_.bitmap->InUse(next)) ++next;
    }
  }
  if (!volume_.ClusterInArea(next)) return false;
  current_ = next;
  ++given_;
  *cluster = next;
  return true;
}

std::vector<uint32_t> ExfatChainToEnd(const ExfatVolume& volume, uint32_t firstCluster) {
  std::vector<uint32_t> chain;
  std::set<uint32_t> seen;
  uint32_t cluster = firstCluster;
  while (volume.ClusterInArea(cluster) && chain.size() < volume.params.clusterCount &&
         seen.insert(cluster).second) {
    chain.push_back(cluster);
    if (!volume.fat) break;
    cluster = volume.fat->Entry(cluster);
  }
  return chain;
}

}  // namespace pellmoor
