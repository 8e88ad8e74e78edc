/*
 * Maps a sector offset inside the MFT to an absolute sector by walking its data runs. MatchMft
 * accepts a candidate MFT only when its runs map the record back to the sector where it was found.
 * FallbackPlacement builds one open-ended run when no MFT fits.
 */
#include "fs/ntfs/deep_mft_map.h"

#include <cstdint>

namespace pellmoor {

bool MapRecordSector(const std::vector<DataRun>& runs, uint64_t volumeStart,
                     uint32_t sectorsPerCluster, uint64_t recordOffset, uint64_t* sector) {
  if (sectorsPerCluster == 0) return false;
  int64_t start = 0;
  uint64_t before = 0;
  for (const DataRun& run : runs) {
    // Deltas add up to each run's starting cluster; sparse runs leave start unchanged.
    if (!run.sparse && __builtin_add_overflow(start, run.delta, &start)) return false;
    uint64_t sectors = 0;
    if (__builtin_mul_overflow(run.length, sectorsPerCluster, &sectors)) return false;
    const bool openEnded = run.length == 0;
    // A run of length 0 takes any remaining offset. Example: with runs of 4 and 6 clusters at 2
    // sectors each, offset 10 skips the first run's 8 sectors and lands 2 sectors into the second.
    if (openEnded || recordOffset - before < sectors) {
      if (run.sparse || start < 0) return false;
      uint64_t first = 0;
      if (__builtin_mul_overflow(static_cast<uint64_t>(start), sectorsPerCluster, &first) ||
          __builtin_add_overflow(first, volumeStart, &first) ||
          __builtin_add_overflow(first, recordOffset - before, sector))
        return false;
      return true;
    }
    if (__builtin_add_overflow(before, sectors, &before)) return false;
  }
  return false;
}

bool MatchMft(uint64_t mftSector, const DeepMft& mft, uint64_t sector, uint64_t recordOffset,
              DeepPlacement* placement) {
  if (!mft.runs || mft.runs->empty() || mft.sectorsPerCluster == 0) return false;
  const DataRun& first = mft.runs->front();
  if (first.sparse || first.delta < 0) return false;
  uint64_t firstSectors = 0;
  if (__builtin_mul_overflow(static_cast<uint64_t>(first.delta), mft.sectorsPerCluster,
                             &firstSectors) ||
      firstSectors > mftSector)
    return false;
  // The first run's delta is the MFT's cluster number, so the volume begins that many clusters
  // before mftSector.
  const uint64_t volumeStart = mftSector - firstSectors;
  uint64_t mapped = 0;
  if (!MapRecordSector(*mft.runs, volumeStart, mft.sectorsPerCluster, recordOffset, &mapped) ||
      mapped != sector)
    return false;
  *placement = {volumeStart, mft.sectorsPerCluster, mft.runs, true};
  return true;
}

DeepPlacement FallbackPlacement(uint64_t sector, uint64_t recordOffset, uint64_t areaStart,
                                uint32_t sectorsPerCluster) {
  if (sectorsPerCluster == 0) sectorsPerCluster = 1;
  DeepPlacement placement;
  placement.sectorsPerCluster = sectorsPerCluster;
  placement.volumeStart = areaStart;
  uint64_t startCluster = 0;
  if (sector >= areaStart && sector - areaStart >= recordOffset) {
    const uint64_t mftOffset = sector - areaStart - recordOffset;
    // With sectorsPerCluster 8, areaStart 100, sector 150 and recordOffset 5, the MFT offset is
    // 45, which gives volume start 105 and start cluster 5; 105 plus 40 plus 5 lands back on
    // sector 150.
    placement.volumeStart = areaStart + mftOffset % sectorsPerCluster;
    startCluster = mftOffset / sectorsPerCluster;
  }
  if (startCluster > static_cast<uint64_t>(INT64_MAX)) startCluster = 0;
  DataRun openEnded;
  openEnded.length = 0;
  openEnded.delta = static_cast<int64_t>(startCluster);
  placement.runs = std::make_shared<const std::vector<DataRun>>(1, openEnded);
  return placement;
}

}  // namespace pellmoor
