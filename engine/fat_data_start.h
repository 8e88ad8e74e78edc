#pragma once
// Where a FAT entry's data begins: its first cluster, counted from the data
// area at dataBase (cluster 2 is the area's first cluster).

#include <cstdint>
#include <optional>

#include "engine/file_entry_record.h"

namespace pellmoor {

// The sector of a quick or deep FAT entry's first cluster, relative to the
// start of its volume; add areaStart for the device sector. Nothing for
// entries without a cluster size, a cluster size that is not whole sectors,
// or a first cluster below 2.
std::optional<uint64_t> FatDataStartInVolume(const FileEntryRecord& entry, uint32_t sectorSize);

}  // namespace pellmoor
