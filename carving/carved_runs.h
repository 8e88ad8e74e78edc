#pragma once
// Where a carved file's bytes lie: one run from its start sector, or two when
// the file was found in two pieces (a photo that did not fit the free space a
// camera wrote it into goes on at the next free cluster). A carved record keeps
// the second run in fields that carved files otherwise leave at 0: entryKey
// holds the first run's sectors, dataBase the sector where the second begins.

#include <cstdint>

#include "engine/file_entry_record.h"
#include "storage/sector_reader.h"

namespace pellmoor {

struct CarvedRuns {
  uint64_t firstSector = 0;
  uint64_t firstSectors = 0;       // 0: the file is one run
  uint64_t continuationSector = 0;
  bool TwoPieces() const { return firstSectors != 0; }
  // The device sector that holds the file's byte at offset (sector-aligned offsets).
  uint64_t SectorOf(uint64_t offset, uint32_t sectorSize) const {
    const uint64_t index = offset / sectorSize;
    if (!TwoPieces() || index < firstSectors) return firstSector + index;
    return continuationSector + (index - firstSectors);
  }
};

inline CarvedRuns CarvedRunsOf(const FileEntryRecord& record) {
  CarvedRuns runs;
  runs.firstSector = record.metaSector;
  if (record.entryKey != 0 && record.dataBase != 0) {
    runs.firstSectors = record.entryKey;
    runs.continuationSector = record.dataBase;
  }
  return runs;
}

inline void StoreCarvedRuns(const CarvedRuns& runs, FileEntryRecord* record) {
  record->metaSector = runs.firstSector;
  record->entryKey = runs.TwoPieces() ? static_cast<uint32_t>(runs.firstSectors) : 0;
  record->dataBase = runs.TwoPieces() ? runs.continuationSector : 0;
}

// Reads bytes of a carved file at any offset through its runs: whole sectors
// are read from the device, each run's sectors as far as the file goes.
class CarvedRunBytes {
 public:
  CarvedRunBytes(const SectorReader& reader, uint32_t sectorSize, const CarvedRuns& runs)
      : reader_(reader), sectorSize_(sectorSize), runs_(runs) {}
  // Copies up to count bytes at offset; fewer where the device ends or a read fails.
  uint32_t Read(uint64_t offset, uint8_t* out, uint32_t count);

 private:
  const SectorReader& reader_;
  uint32_t sectorSize_;
  CarvedRuns runs_;
};

}  // namespace pellmoor
