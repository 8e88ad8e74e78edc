#pragma once
// What the folder walk and the extraction share about an open FAT volume: its
// geometry, where it lies, the reader and the first FAT.

#include <cstdint>

#include "fs/fat/fat_boot_params.h"
#include "fs/fat/fat_table.h"
#include "storage/sector_reader.h"

namespace pellmoor {

struct FatVolume {
  const SectorReader* reader = nullptr;
  FatTable* fat = nullptr;
  FatBootParams params;
  uint64_t volumeStart = 0;  // absolute sector of the boot sector
  uint64_t areaSectors = 0;  // sectors of the area, in the volume's sector size

  // Absolute sector of a cluster; cluster 0 is the root folder area of a
  // FAT12/16 volume. False for a number that names no cluster of the volume.
  bool ClusterSector(uint32_t cluster, uint64_t* sector) const {
    if (cluster == 0 && !params.fat32()) {
      *sector = volumeStart + params.rootStart();
      return true;
    }
    if (!params.IsDataCluster(cluster)) return false;
    *sector = volumeStart + params.dataStart +
              static_cast<uint64_t>(cluster - 2) * params.sectorsPerCluster;
    return true;
  }
  bool InArea(uint64_t sector, uint64_t count = 1) const {
    return sector >= volumeStart && sector - volumeStart <= areaSectors &&
           count <= areaSectors - (sector - volumeStart);
  }
};

}  // namespace pellmoor
