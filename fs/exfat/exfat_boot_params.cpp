#include "fs/exfat/exfat_boot_params.h"

#include "engine/boot_sector.h"
#include "platform/endian.h"
#include "platform/os_error.h"

namespace pellmoor {

int ParseExfatBootRegion(std::span<const uint8_t> region, ExfatBootParams* params) {
  if (!IsExfatBootSector(region)) return kErrorFileCorrupt;
  const uint8_t* b = region.data();
  ExfatBootParams p;
  p.bytesPerSector = 1u << b[108];
  p.sectorsPerCluster = 1u << b[109];
  if (region.size() < uint64_t{p.bytesPerSector} * kExfatBootRegionSectors)
    return kErrorInvalidParameter;
  if (!IsExfatBootRegion(region)) return kErrorFileCorrupt;
  p.volumeLength = Le64(b + 72);
  p.fatOffset = Le32(b + 80);
  p.fatLength = Le32(b + 84);
  p.clusterHeapOffset = Le32(b + 88);
  p.clusterCount = Le32(b + 92);
  p.rootCluster = Le32(b + 96);
  p.serial = Le32(b + 100);
  // The FAT lies behind the boot regions and holds an entry per cluster; the
  // heap lies behind the FAT; cluster numbers stay below the FAT's end marks.
  const uint64_t fatEntries = uint64_t{p.fatLength} * p.bytesPerSector / 4;
  if (p.fatOffset < 24 || p.fatLength == 0 || p.clusterCount > 0xFFFFFFF5u - 2 ||
      fatEntries < uint64_t{p.clusterCount} + 2 ||
      p.clusterHeapOffset < uint64_t{p.fatOffset} + p.fatLength ||
      !p.IsDataCluster(p.rootCluster))
    return kErrorFileCorrupt;
  *params = p;
  return kErrorSuccess;
}

}  // namespace pellmoor
