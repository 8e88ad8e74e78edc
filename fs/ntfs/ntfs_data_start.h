#pragma once
// Where an NTFS file's data begins on the device: the first data run of the
// unnamed $DATA attribute in the file record at the entry's metaSector.

#include <cstdint>
#include <optional>

#include "engine/file_entry_record.h"
#include "storage/sector_reader.h"

namespace pellmoor {

// The absolute sector of the first data cluster of a quick or deep NTFS
// entry. Nothing for resident, sparse-first or unreadable data, or for an
// entry without a usable cluster size.
std::optional<uint64_t> NtfsDataStartSector(const FileEntryRecord& entry, const SectorReader& reader,
                                            uint32_t sectorSize);

}  // namespace pellmoor
