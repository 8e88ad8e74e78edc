// The deep scan of an NTFS volume made anew by mkfs.ntfs -Q over an old one
// of the same layout: every old file whose record survived comes back with
// its name, its folder and its bytes, whether its record lies in free
// clusters right after the new $MFT or in clusters the grown new $MFT owns
// but never wrote. The engine is fed what the new volume's quick engine
// reports free, as the deep-scan coordinator feeds it.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "fs/ntfs/fast_ntfs_recovery.h"
#include "fs/ntfs/professional_ntfs_recovery.h"
#include "platform/codepage.h"
#include "tests/fs/ntfs/deep_ntfs_feed.h"
#include "tests/fs/ntfs/ntfs_reformat_fixture.h"
#include "tests/fs/ntfs/ntfs_test_helpers.h"

namespace pellmoor {
namespace {

class NtfsReformatDeep : public ::testing::TestWithParam<const char*> {};

TEST_P(NtfsReformatDeep, EveryIntactOldRecordComesBackWithNameFolderAndData) {
  const auto& fixture = test::NtfsReformatVolumes();
  if (!fixture.ready) GTEST_SKIP() << fixture.skipReason;
  const std::string variant = GetParam();
  const auto image = fixture.Image(variant);
  const auto intact = test::ReadOldRecords(fixture.dir / ("reformat-" + variant + ".intact"));
  const auto lost = test::ReadOldRecords(fixture.dir / ("reformat-" + variant + ".lost"));
  ASSERT_FALSE(intact.empty());

  CFastNtfsRecovery quick;
  ASSERT_EQ(quick.OpenImage(Utf8ToUtf16(image.string()).c_str(), 0), 0);
  CProfessionalNtfsRecovery deep;
  ASSERT_EQ(deep.OpenImage(Utf8ToUtf16(image.string()).c_str(), 0), 0);
  ASSERT_EQ(deep.BeginNtfsDeepScan(nullptr), 0);
  test::FeedImage(deep, image, &quick);
  ASSERT_EQ(deep.FinishNtfsDeepScan(), 0);
  const std::map<std::string, test::ListedEntry> tree = test::ListTree(deep);

  int files = 0;
  for (const test::OldRecord& old : intact) {
    const std::string listed = test::ExpectedListedPath(old.path, lost);
    const auto found = tree.find(listed);
    ASSERT_NE(found, tree.end()) << variant << ": record " << old.number << " is not listed as "
                                 << listed;
    EXPECT_EQ(+found->second.record.entryKey, old.number) << listed;
    if (old.path.back() == '/') continue;
    ++files;
    std::vector<uint8_t> data;
    EXPECT_EQ(deep.CopyEntryData(found->second.record, UINT64_MAX,
                                 [&](const uint8_t* p, uint32_t n) {
                                   data.insert(data.end(), p, p + n);
                                   return 0;
                                 }),
              0)
        << listed;
    EXPECT_TRUE(data == test::ReadFileBytes(fixture.originals / old.path))
        << variant << ": " << listed << " differs from the original";
  }
  EXPECT_GT(files, 0);
}

INSTANTIATE_TEST_SUITE_P(Variants, NtfsReformatDeep, ::testing::ValuesIn(test::kReformatVariants),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace pellmoor
