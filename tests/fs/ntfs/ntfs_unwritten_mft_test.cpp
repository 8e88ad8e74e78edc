// Which MFT clusters the allocation map hands the deep scan as free: those
// wholly past the MFT's initialized size, in whichever run they lie.
#include <gtest/gtest.h>

#include <vector>

#include "fs/ntfs/ntfs_unwritten_mft.h"

namespace pellmoor {
namespace {

std::vector<uint64_t> UsedClusters(const AllocationBitmap& bitmap, uint64_t limit) {
  std::vector<uint64_t> used;
  for (uint64_t c = 0; c < limit; ++c)
    if (bitmap.bits[c / 8] >> (c % 8) & 1) used.push_back(c);
  return used;
}

struct UnwrittenCase {
  const char* what;
  std::vector<DataRun> runs;
  uint64_t initializedBytes;
  std::vector<uint64_t> stillUsed;
};

TEST(NtfsUnwrittenMft, OnlyClustersWhollyPastTheInitializedSizeBecomeFree) {
  constexpr uint32_t kCluster = 4096;
  // Runs place clusters by deltas: {length, delta, sparse}.
  const UnwrittenCase cases[] = {
      {"all written", {{8, 4, false}}, 8 * kCluster, {4, 5, 6, 7, 8, 9, 10, 11}},
      {"a partly written cluster stays", {{8, 4, false}}, 5 * kCluster + 1024, {4, 5, 6, 7, 8, 9}},
      {"the tail lies in a second run", {{4, 4, false}, {4, 20, false}}, 5 * kCluster,
       {4, 5, 6, 7, 24}},
      {"a sparse run frees nothing", {{4, 4, false}, {4, 0, true}, {2, 30, false}}, 4 * kCluster,
       {4, 5, 6, 7}},
      {"an initialized size of 0 frees the whole MFT", {{3, 4, false}}, 0, {}},
  };
  for (const UnwrittenCase& c : cases) {
    AllocationBitmap bitmap;
    bitmap.bits.assign(8, 0);
    bitmap.validBytes = 8;
    // The MFT's clusters are in use, and one unrelated cluster after them.
    for (const PlacedRun& run : PlaceRuns(c.runs))
      if (!run.sparse)
        for (uint64_t i = 0; i < run.length; ++i) bitmap.bits[(run.start + i) / 8] |= 1u << ((run.start + i) % 8);
    bitmap.bits[60 / 8] |= 1u << (60 % 8);
    FreeUnwrittenMftClusters(c.runs, c.initializedBytes, kCluster, &bitmap);
    std::vector<uint64_t> expected = c.stillUsed;
    expected.push_back(60);
    EXPECT_EQ(UsedClusters(bitmap, 64), expected) << c.what;
  }
}

TEST(NtfsUnwrittenMft, ClustersBeyondTheBitmapAreLeftAlone) {
  AllocationBitmap bitmap;
  bitmap.bits.assign(2, 0xFF);
  bitmap.validBytes = 1;  // only clusters 0..7 are described
  FreeUnwrittenMftClusters({{10, 4, false}}, 4096, 4096, &bitmap);
  EXPECT_EQ(bitmap.bits[0], 0x1F) << "clusters 5..7 freed, 4 written";
  EXPECT_EQ(bitmap.bits[1], 0xFF);
}

}  // namespace
}  // namespace pellmoor
