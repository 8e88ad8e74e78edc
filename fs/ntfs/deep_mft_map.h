#pragma once
// Where a file record found anywhere on a disk belongs: the former MFTs met
// during a deep scan, and the mapping of record numbers to sectors through
// an MFT's runs. A record belongs to an MFT when that MFT would place its
// record number exactly at the sector where it was found.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "fs/ntfs/ntfs_runs.h"

namespace pellmoor {

using SharedRuns = std::shared_ptr<const std::vector<DataRun>>;

// One former MFT, keyed in MftMap by the absolute sector of its record 0.
struct DeepMft {
  uint32_t sectorsPerCluster = 0;
  SharedRuns runs;
};
using MftMap = std::map<uint64_t, DeepMft>;

// A record's volume: its first sector, cluster size, and the MFT runs through
// which its neighbours (parents, extension records) are found. A run of
// length 0 is open-ended: the MFT is taken to continue without a break.
struct DeepPlacement {
  uint64_t volumeStart = 0;
  uint32_t sectorsPerCluster = 0;
  SharedRuns runs;
  bool matched = false;  // found through a known MFT
};

// The absolute sector of the record that starts recordOffset sectors into
// the MFT. False when no run holds it, a run is sparse there, or the sums
// overflow.
bool MapRecordSector(const std::vector<DataRun>& runs, uint64_t volumeStart,
                     uint32_t sectorsPerCluster, uint64_t recordOffset, uint64_t* sector);

// The placement an MFT gives a record number n found at sector, when it puts
// that record exactly there.
bool MatchMft(uint64_t mftSector, const DeepMft& mft, uint64_t sector, uint64_t recordOffset,
              DeepPlacement* placement);

// A record of no known MFT: an open-ended MFT that puts it where it was
// found, on a volume starting at the area start (moved by less than a
// cluster so that the MFT starts on a cluster boundary).
DeepPlacement FallbackPlacement(uint64_t sector, uint64_t recordOffset, uint64_t areaStart,
                                uint32_t sectorsPerCluster);

}  // namespace pellmoor
