// Run-list decoding: the cases that decide whether clusters are read from the
// right place, and that damaged lists end without reading past the attribute.
#include <gtest/gtest.h>

#include <vector>

#include "fs/ntfs/ntfs_runs.h"

namespace pellmoor {
namespace {

struct RunCase {
  const char* what;
  std::vector<uint8_t> bytes;
  std::vector<DataRun> expected;
};

class DecodeRunListTest : public ::testing::TestWithParam<RunCase> {};

// Each case decodes its bytes as one whole attribute and must yield exactly the expected runs,
// compared field by field, with the case name and run index in every failure message.
TEST_P(DecodeRunListTest, DecodesExactlyTheWholeRuns) {
  const RunCase& c = GetParam();
  std::vector<DataRun> runs;
  // The list spans the whole vector, so the cut-off and unterminated cases end at the vector's
  // last byte.
  DecodeRunList(c.bytes.data(), 0, c.bytes.size(), &runs);
  // Asserting the count first keeps the loop from indexing past the expected runs when too many
  // are decoded.
  ASSERT_EQ(runs.size(), c.expected.size()) << c.what;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    EXPECT_EQ(runs[i].length, c.expected[i].length) << c.what << " run " << i;
    EXPECT_EQ(runs[i].delta, c.expected[i].delta) << c.what << " run " << i;
    EXPECT_EQ(runs[i].sparse, c.expected[i].sparse) << c.what << " run " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeRunListTest,
    ::testing::Values(
        RunCase{"one run", {0x21, 0x18, 0x34, 0x56, 0x00}, {{0x18, 0x5634, false}}},
        RunCase{"negative delta is sign-extended from its top byte",
                {0x11, 0x30, 0x60, 0x21, 0x10, 0x00, 0xF0, 0x00},
                {{0x30, 0x60, false}, {0x10, -0x1000, false}}},
        RunCase{"delta field of size 0 is a sparse run",
                {0x11, 0x04, 0x10, 0x01, 0x08, 0x11, 0x04, 0x20, 0x00},
                {{4, 0x10, false}, {8, 0, true}, {4, 0x20, false}}},
        RunCase{"a field wider than 7 bytes stops", {0x11, 0x04, 0x10, 0x81, 0x01}, {{4, 0x10, false}}},
        RunCase{"a run cut off by the end of the attribute is dropped",
                {0x11, 0x04, 0x10, 0x32, 0x01, 0x00, 0x05}, {{4, 0x10, false}}},
        RunCase{"a list without a terminator ends at the attribute end", {0x11, 0x02, 0x05},
                {{2, 5, false}}},
        RunCase{"an empty list", {0x00, 0x11, 0x01, 0x01}, {}}));

// Worked numbers: the first run starts at 100, the sparse run leaves the running sum at 100, and
// the third starts at 100 - 40 = 60.
TEST(PlaceRunsTest, StartsAreRunningSumsAndSparseRunsDoNotMoveThem) {
  const std::vector<DataRun> runs = {{4, 100, false}, {2, 0, true}, {3, -40, false}};
  const auto placed = PlaceRuns(runs);
  ASSERT_EQ(placed.size(), 3u);
  EXPECT_EQ(placed[0].start, 100);
  EXPECT_TRUE(placed[1].sparse);
  EXPECT_EQ(placed[2].start, 60);
}

// A start of -1 marks a run that cannot be placed: 5 - 10 = -5 lies before cluster 0, and
// INT64_MAX + 1 overflows, after which the later -5 run stays unplaced too; TotalClusters
// saturates at UINT64_MAX instead of wrapping.
TEST(PlaceRunsTest, RunsBeforeClusterZeroOrOverflowingAreUnplaceable) {
  const auto negative = PlaceRuns({{1, 5, false}, {1, -10, false}});
  EXPECT_EQ(negative[1].start, -1);
  const auto overflow = PlaceRuns({{1, INT64_MAX, false}, {1, 1, false}, {1, -5, false}});
  EXPECT_EQ(overflow[1].start, -1);
  EXPECT_EQ(overflow[2].start, -1) << "once the sum is lost, later runs cannot be placed";
  EXPECT_EQ(TotalClusters({{UINT64_MAX, 1, false}, {5, 1, false}}), UINT64_MAX);
}

}  // namespace
}  // namespace pellmoor
