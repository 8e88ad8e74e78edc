#pragma once
// Whether a file record's data agrees with its name's extension: the first
// bytes of its unnamed data attribute (resident, or the first sector of its
// first run) against the signature catalogue. Both NTFS engines check here.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "engine/file_entry_record.h"
#include "fs/ntfs/ntfs_runs.h"
#include "storage/sector_reader.h"

namespace pellmoor {

struct NtfsContentPlace {
  const SectorReader* reader = nullptr;
  uint32_t sectorSize = 0;
  uint32_t sectorsPerCluster = 0;
  uint64_t volumeStart = 0;  // absolute sector of the volume's cluster 0
  uint64_t endSector = 0;    // first absolute sector not to be read (the volume's or the disk's end)
  // The data attribute's runs read through the record's attribute list, for a
  // record whose unnamed data attribute holds no runs of its own; empty when
  // the engine cannot follow lists.
  std::function<void(std::vector<DataRun>*)> runsThroughList;
};

// kContentNotChecked when there is nothing to compare (no extension, a sparse
// or unreadable first cluster, a sector past the volume or the disk);
// kContentContradicts for an empty resident value.
ContentState CheckNtfsContent(const NtfsContentPlace& place, std::string_view extension,
                              const uint8_t* record, std::size_t size);

}  // namespace pellmoor
