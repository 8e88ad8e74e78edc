#pragma once
// What the walk, the extraction and the bitmap share about an open exFAT
// volume: its geometry, where it lies, the reader and the FAT.

#include <cstdint>
#include <vector>

#include "fs/exfat/exfat_boot_params.h"
#include "storage/sector_reader.h"

namespace pellmoor {

class ExfatAllocationBitmap;

// The first FAT, read in windows as the chains are followed.
class ExfatFat {
 public:
  void Attach(const SectorReader* reader, uint64_t fatSector, const ExfatBootParams& params);
  // The entry of a data cluster; 0 (free) when it cannot be read.
  uint32_t Entry(uint32_t cluster);

 private:
  static constexpr uint32_t kWindowEntries = 16384;
  const SectorReader* reader_ = nullptr;
  uint64_t fatSector_ = 0;
  uint32_t bytesPerSector_ = 512;
  uint64_t entries_ = 0;
  uint64_t windowFirst_ = UINT64_MAX;
  std::vector<uint8_t> window_;
};

inline constexpr uint32_t kExfatEndOfChain = 0xFFFFFFFF;

struct ExfatVolume {
  const SectorReader* reader = nullptr;
  ExfatFat* fat = nullptr;
  // The allocation bitmap when it was read: a guessed run passes over the
  // clusters it marks in use.
  const ExfatAllocationBitmap* bitmap = nullptr;
  ExfatBootParams params;
  uint64_t volumeStart = 0;  // absolute sector of the boot sector
  uint64_t areaSectors = 0;  // sectors of the area, in the volume's sector size

  uint64_t ClusterSector(uint32_t cluster) const { return volumeStart + params.ClusterSector(cluster); }
  // Whether the cluster lies inside the area that was opened.
  bool ClusterInArea(uint32_t cluster) const {
    return params.IsDataCluster(cluster) &&
           params.ClusterSector(cluster) + params.sectorsPerCluster <= areaSectors;
  }
};

// The clusters of one file or folder in order: along the FAT where the chain
// holds exactly the clusters the length needs and ends there; for data marked
// "no FAT chain" in one contiguous run from the first cluster; otherwise (a
// deletion freed the chain) the clusters from the first one on that the
// bitmap marks free, since a live file's clusters cannot have been this
// file's, or all of them in sequence when there is no bitmap.
class ExfatClusterRun {
 public:
  ExfatClusterRun(const ExfatVolume& volume, uint32_t firstCluster, uint64_t bytes,
                  bool noFatChain);
  bool followsFat() const { return followsFat_; }
  uint64_t clusters() const { return clusters_; }
  // The next cluster; false at the end or where it leaves the area.
  bool Next(uint32_t* cluster);

 private:
  bool ChainFits();

  const ExfatVolume& volume_;
  uint32_t first_;
  uint64_t clusters_;
  bool followsFat_ = false;
  bool skipsUsed_ = false;
  uint64_t given_ = 0;
  uint32_t current_ = 0;
};

// A folder's clusters where its length is not recorded (the root): along the
// FAT to its end, at most the volume's cluster count.
std::vector<uint32_t> ExfatChainToEnd(const ExfatVolume& volume, uint32_t firstCluster);

}  // namespace pellmoor
