/*
 * Reads up to 48 KiB from the start of an area and asks the FAT parser, then the exFAT parser, for
 * the cluster size its boot sector gives.
 */
#include "recovery/area_cluster_bytes.h"

#include <span>
#include <vector>

#include "engine/boot_sector.h"
#include "fs/exfat/exfat_boot_params.h"
#include "fs/fat/fat_boot_params.h"

namespace pellmoor {

namespace {
// Enough for an exFAT boot region of the largest sectors (12 of 4 KiB).
constexpr uint32_t kBootRegionBytes = 12 * 4096;
}  // namespace

uint32_t AreaClusterBytes(const SectorReader& reader, uint64_t areaStart, uint32_t sectorSize) {
  // The region must be a whole number of sectors: 512 gives 96 of them and 4096 gives 12, while
  // 520 returns 0.
  if (sectorSize == 0 || kBootRegionBytes % sectorSize != 0) return 0;
  std::vector<uint8_t> head(kBootRegionBytes);
  uint32_t got = 0;
  ReadSectors(kBootRegionBytes / sectorSize, reader, head.data(), areaStart, sectorSize, &got);
  // Only the sectors actually read are looked at, so a short read shrinks the span.
  const std::span<const uint8_t> bytes(head.data(), uint64_t{got} * sectorSize);
  if (bytes.size() < kBootSectorBytes) return 0;
  if (IsFatBootSector(bytes.first(kBootSectorBytes))) {
    FatBootParams fat;
    if (ParseFatBootParams(bytes, &fat) == 0) return fat.clusterBytes();
  }
  if (IsExfatBootSector(bytes.first(kBootSectorBytes))) {
    ExfatBootParams exfat;
    if (ParseExfatBootRegion(bytes, &exfat) == 0) return exfat.clusterBytes();
  }
  return 0;
}

}  // namespace pellmoor
