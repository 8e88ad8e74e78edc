#pragma once
// The cluster size of the FAT or exFAT volume an area begins with, as its
// boot sector states: 0 when the area begins with neither.

#include <cstdint>

#include "storage/sector_reader.h"

namespace pellmoor {

uint32_t AreaClusterBytes(const SectorReader& reader, uint64_t areaStart, uint32_t sectorSize);

}  // namespace pellmoor
