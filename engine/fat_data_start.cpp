/*
 * Maps a FAT entry's first cluster, read from entryKey, to a sector offset from the start of its
 * volume, using its cluster size and dataBase.
 */
#include "engine/fat_data_start.h"

namespace pellmoor {

namespace {

constexpr uint32_t kNoClusterBytes = 0xFFFFFFFF;
constexpr uint32_t kFirstDataCluster = 2;

}  // namespace

std::optional<uint64_t> FatDataStartInVolume(const FileEntryRecord& entry, uint32_t sectorSize) {
  if (sectorSize == 0 || entry.clusterBytes == 0 || entry.clusterBytes == kNoClusterBytes ||
      entry.clusterBytes % sectorSize || entry.entryKey < kFirstDataCluster)
    return std::nullopt;
  const uint64_t clusterSectors = entry.clusterBytes / sectorSize;
  // Example: 4,096-byte clusters of 512-byte sectors are 8 sectors each, so cluster 5 with
  // dataBase 1,000 starts at 1,000 + 3 × 8 = 1,024.
  return entry.dataBase + uint64_t{entry.entryKey - kFirstDataCluster} * clusterSectors;
}

}  // namespace pellmoor
