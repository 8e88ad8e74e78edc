#pragma once
// A found exFAT entry set as a record of the scan log, and the way back from
// a record to the data plan its entry set gives.

#include <cstdint>

#include "engine/file_entry_record.h"
#include "fs/exfat/exfat_entry_set.h"
#include "fs/exfat/exfat_extract.h"
#include "storage/sector_reader.h"

namespace pellmoor {

struct ExfatRecordPlace {
  char16_t driveLetter = 0;
  uint32_t sourceKind = 0;
  uint32_t clusterBytes = 0;
  uint64_t heapOffset = 0;   // sectors from the volume start to cluster 2
  uint64_t volumeStart = 0;  // absolute sector of the volume
  uint64_t setSector = 0;    // absolute sector that holds the File entry
};

// entryKey is the first cluster, size the data length (64 bits), dataBase the
// heap offset, metaSector the File entry's sector, areaStart the volume's.
FileEntryRecord MakeExfatRecord(const ExfatEntrySet& set, const ExfatRecordPlace& place,
                                bool deleted);

// Reads the entry set back from the record's metaSector (the first one there
// that passes its checksum and names the record's first cluster and size):
// whether the data has no FAT chain and its valid length. A set that is gone
// gives the contiguous plan of the whole size.
ExfatDataPlan ExfatPlanOfRecord(const SectorReader& reader, uint32_t sectorSize,
                                const FileEntryRecord& record);

}  // namespace pellmoor
