#pragma once
// FAT32 deletions clear the high word of an entry's first cluster. The word is
// found again by trying the lowest high words with the entry's low word and
// asking the first sector of each candidate cluster whether it fits the entry.

#include <cstdint>
#include <functional>

#include "fs/fat/fat_volume.h"

namespace pellmoor {

// High words tried: clusters up to 257 × 65,536 cover volumes far larger than
// the clusters a deleted entry of a normal FAT32 volume points into.
inline constexpr uint32_t kHighWordTries = 257;

// Whether the first sector of a candidate cluster (at absoluteSector) fits.
using FirstSectorFits = std::function<bool(const uint8_t* sector, uint32_t bytes, uint64_t absoluteSector)>;

// The first high word whose cluster's first sector fits; 0 when none does
// before the volume ends or a read fails.
uint16_t FindClearedHighWord(const FatVolume& volume, uint16_t low, const FirstSectorFits& fits);

}  // namespace pellmoor
