#pragma once
// The signature catalogue: which format starts at a sector, how long it is,
// and whether a file's first sector agrees with its extension.

#include <cstdint>

#include "storage/sector_reader.h"

namespace pellmoor {

inline constexpr int kNoFileType = 49;

// 1 when the first sector of a file's data agrees with its extension, or the
// extension is unknown to the catalogue; 0 when it contradicts it.
int MatchesExtension(const uint8_t* buffer, uint32_t length, const char* extension,
                     const SectorReader& reader, uint32_t sectorSize, uint64_t firstSector);

}  // namespace pellmoor
