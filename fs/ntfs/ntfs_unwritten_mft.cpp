/*
 * Walks the MFT's placed runs in file order, tracking in `before` how many MFT clusters come ahead
 * of each run. It clears the allocation bits of every MFT cluster from index writtenClusters
 * onward, so those clusters count as unallocated.
 */
#include "fs/ntfs/ntfs_unwritten_mft.h"

#include <algorithm>

namespace pellmoor {

void FreeUnwrittenMftClusters(const std::vector<DataRun>& mftRuns, uint64_t initializedBytes,
                              uint32_t clusterBytes, AllocationBitmap* bitmap) {
  if (clusterBytes == 0 || !bitmap) return;
  // The cluster that holds the last written byte stays as it is.
  const uint64_t writtenClusters = initializedBytes / clusterBytes +
                                   (initializedBytes % clusterBytes != 0 ? 1 : 0);
  const uint64_t bitmapClusters = std::min<uint64_t>(bitmap->validBytes, bitmap->bits.size()) * 8;
  uint64_t before = 0;  // MFT clusters of the runs walked so far
  for (const PlacedRun& run : PlaceRuns(mftRuns)) {
    const uint64_t runEnd = before + run.length < before ? UINT64_MAX : before + run.length;
    if (!run.sparse && run.start >= 0 && runEnd > writtenClusters) {
      // Example: runs of 2 clusters at 100 and 4 clusters at 300, with 3 written clusters, leave
      // the first run alone and clear clusters 301..303; sparse runs still advance before.
      const uint64_t skip = writtenClusters > before ? writtenClusters - before : 0;
      for (uint64_t i = skip; i < run.length; ++i) {
        const uint64_t cluster = static_cast<uint64_t>(run.start) + i;
        if (cluster < static_cast<uint64_t>(run.start) || cluster >= bitmapClusters) break;
        bitmap->bits[cluster / 8] &= static_cast<uint8_t>(~(1u << (cluster % 8)));
      }
    }
    before = runEnd;
  }
}

}  // namespace pellmoor
