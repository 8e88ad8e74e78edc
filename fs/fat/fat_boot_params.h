#pragma once
// The boot-sector fields of a FAT volume and the geometry derived from them.

#include <cstdint>
#include <span>

namespace pellmoor {

enum class FatKind { kFat12, kFat16, kFat32 };

struct FatBootParams {
  uint32_t bytesPerSector = 512;
  uint32_t sectorsPerCluster = 1;
  uint32_t reservedSectors = 0;
  uint32_t fatCount = 0;
  uint32_t rootEntries = 0;    // FAT12/16: entries of the fixed root folder area
  uint32_t sectorsPerFat = 0;  // the 16-bit field, or the 32-bit one on FAT32
  uint64_t totalSectors = 0;   // the 32-bit field, or the 16-bit one when that is 0
  FatKind kind = FatKind::kFat16;
  uint32_t rootCluster = 0;     // FAT32: from the boot sector; otherwise 0 (the root area)
  uint32_t rootSectors = 0;     // FAT12/16: sectors of the root area; 0 on FAT32
  uint64_t dataStart = 0;       // first data sector, relative to the volume start
  uint32_t clusterCount = 0;    // data clusters: numbers 2 .. clusterCount + 1
  uint32_t clusterBytes() const { return bytesPerSector * sectorsPerCluster; }
  uint32_t maxCluster() const { return clusterCount + 1; }
  bool fat32() const { return kind == FatKind::kFat32; }
  // Sector of the root folder area (FAT12/16), relative to the volume start.
  uint64_t rootStart() const { return dataStart - rootSectors; }
  bool IsDataCluster(uint64_t cluster) const { return cluster >= 2 && cluster <= maxCluster(); }
};

// Reads the fields of a boot sector (at least 512 bytes). Returns 0, or 87 when
// the fields cannot describe a volume (sector size not 512..4096 and a power of
// two, cluster size not a power of two, no FAT, a data area that starts past the
// volume). FAT32 is the volume whose type label at offset 82 reads "FAT32   ";
// the others are FAT12 below 4,085 clusters and FAT16 from there.
int ParseFatBootParams(std::span<const uint8_t> bootSector, FatBootParams* params);

}  // namespace pellmoor
