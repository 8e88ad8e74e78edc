#pragma once
// The geometry of an exFAT volume, read from its boot region.

#include <cstdint>
#include <span>

namespace pellmoor {

// The boot region: boot sector, 8 extended boot sectors, OEM parameters,
// a reserved sector and the checksum sector.
inline constexpr uint32_t kExfatBootRegionSectors = 12;

struct ExfatBootParams {
  uint32_t bytesPerSector = 512;
  uint32_t sectorsPerCluster = 1;
  uint64_t volumeLength = 0;       // sectors
  uint32_t fatOffset = 0;          // sectors from the volume start
  uint32_t fatLength = 0;          // sectors
  uint32_t clusterHeapOffset = 0;  // sectors from the volume start to cluster 2
  uint32_t clusterCount = 0;
  uint32_t rootCluster = 0;
  uint32_t serial = 0;

  uint32_t clusterBytes() const { return bytesPerSector * sectorsPerCluster; }
  bool IsDataCluster(uint64_t cluster) const {
    return cluster >= 2 && cluster < uint64_t{clusterCount} + 2;
  }
  // The first sector of a cluster, counted from the volume start.
  uint64_t ClusterSector(uint32_t cluster) const {
    return clusterHeapOffset + uint64_t{cluster - 2} * sectorsPerCluster;
  }
};

// The region's 12 sectors (of the volume's own sector size): kErrorSuccess,
// kErrorInvalidParameter when the span is too short for them, or
// kErrorFileCorrupt for a boot sector that is not exFAT's, a checksum that
// does not match, or fields that contradict each other.
int ParseExfatBootRegion(std::span<const uint8_t> region, ExfatBootParams* params);

}  // namespace pellmoor
