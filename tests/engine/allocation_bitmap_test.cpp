// Free-range lookup in an allocation bitmap, as the deep scans walk it.
#include <gtest/gtest.h>

#include "engine/allocation_bitmap.h"

namespace pellmoor {
namespace {

// With 2 sectors per cluster, a start in a used cluster moves to the next free cluster's sector:
// cluster 4 is sector 8, and clusters 4 to 9 give 12 sectors. From cluster 10, the run 16 to 23
// starts at sector 32 and gives 16 sectors, clipped to 8 when the area ends at 40.
TEST(NextFreeRangeInBitmapTest, Cases) {
  // Clusters 0-3 used, 4-9 free, 10-15 used, 16-23 free; 2 sectors per cluster.
  AllocationBitmap bitmap{{0x0F, 0xFC, 0x00}, 3};
  const struct {
    const char* what;
    uint64_t areaSectors, sector, wantSector, wantCount;
  } cases[] = {
      {"from a used cluster to the next free run", 100, 0, 8, 12},
      {"inside a free run: counted from its cluster", 100, 10, 10, 10},
      {"an offset inside the cluster stays", 100, 1, 9, 12},
      {"last free run ends with the bitmap", 100, 20, 32, 16},
      {"clipped to the area", 40, 20, 32, 8},
      {"beyond the bitmap: no range", 100, 60, 60, 0},
      {"past the area: moved to its end", 40, 41, 40, 0},
  };
  for (const auto& c : cases) {
    uint64_t sector = c.sector, count = 99;
    // count starts at 99, so each case proves that the call writes it.
    NextFreeRangeInBitmap(bitmap, 2, c.areaSectors, &sector, &count);
    EXPECT_EQ(sector, c.wantSector) << c.what;
    EXPECT_EQ(count, c.wantCount) << c.what;
  }
}

// A full bitmap and an empty one both give no range, and the full one also leaves sector at 10.
TEST(NextFreeRangeInBitmapTest, NoFreeClusterLeavesTheSectorWhereItWas) {
  AllocationBitmap full{std::vector<uint8_t>(4096, 0xFF), 4096};
  uint64_t sector = 10, count = 1;
  NextFreeRangeInBitmap(full, 8, 1000000, &sector, &count);
  EXPECT_EQ(sector, 10u);
  EXPECT_EQ(count, 0u);
  AllocationBitmap none;
  NextFreeRangeInBitmap(none, 8, 1000, &sector, &count);
  EXPECT_EQ(count, 0u);
}

}  // namespace
}  // namespace pellmoor
