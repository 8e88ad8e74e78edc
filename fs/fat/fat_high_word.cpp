/*
 * Tries high words 0 to 256 in turn above a deleted FAT32 entry's low cluster word, reads the
 * first sector of each candidate cluster, and returns the first high word the caller's test
 * accepts.
 */
#include "fs/fat/fat_high_word.h"

#include <vector>

#include "platform/os_error.h"

namespace pellmoor {

uint16_t FindClearedHighWord(const FatVolume& volume, uint16_t low, const FirstSectorFits& fits) {
  std::vector<uint8_t> sector(volume.params.bytesPerSector);
  for (uint32_t high = 0; high < kHighWordTries; ++high) {
    // Example: low word 0x1234 with high word 3 gives cluster 0x31234.
    const uint32_t cluster = high << 16 | low;
    uint64_t absolute = 0;
    if (!volume.ClusterSector(cluster, &absolute)) {
      if (cluster < 2) continue;  // clusters 0 and 1 hold no data; the next high word may
      break;                      // past the volume
    }
    if (!volume.InArea(absolute)) break;
    uint32_t got = 0;
    if (ReadSectors(1, *volume.reader, sector.data(), absolute, volume.params.bytesPerSector, &got) !=
            kErrorSuccess ||
        got != 1)
      break;
    if (fits(sector.data(), static_cast<uint32_t>(sector.size()), absolute)) return static_cast<uint16_t>(high);
  }
  return 0;
}

}  // namespace pellmoor
