// The NTFS deep engine on real volumes whose file system can no longer be
// reached: one reformatted by mkfs.ntfs over its old contents, and one inside
// a disk image whose partition table was wiped. The engine is fed the
// sectors as the deep-scan coordinator feeds it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>

#include "fs/ntfs/fast_ntfs_recovery.h"
#include "fs/ntfs/professional_ntfs_recovery.h"
#include "platform/codepage.h"
#include "tests/fs/ntfs/deep_ntfs_feed.h"
#include "tests/fs/ntfs/ntfs_test_helpers.h"

namespace pellmoor {
namespace {

namespace fs = std::filesystem;
using test::ListedEntry;

// The fixture's files by their path on the old volume, deleted and live.
const char* const kOldFiles[] = {
    "root-deleted.bin", "resident.txt", "d1/depth1.bin", "a/b/c/depth3.jpg",
    "tree/t1.txt", "tree/sub/t2.txt", "tree/sub/deeper/t3.bin", "A long file name with spaces.txt",
    "Ünïcodé/naïve résumé.txt", "日本語のファイル.txt", "frag.bin", "manyruns.bin", "sparse.bin",
};
const std::map<std::string, std::string> kLiveTexts = {
    {"live.txt", "I stay.\n"},
    {"a/b/c/keep.txt", "live sibling\n"},
    {"Live long name.txt", "both names\n"},
    {"reuse.txt", "I took the folder's record.\n"},
};

std::vector<uint8_t> ReadEntry(CProfessionalNtfsRecovery& engine, const FileEntryRecord& entry) {
  std::vector<uint8_t> data;
  const int status = engine.CopyEntryData(entry, UINT64_MAX, [&](const uint8_t* p, uint32_t n) {
    data.insert(data.end(), p, p + n);
    return 0;
  });
  EXPECT_EQ(status, 0) << entry.name;
  return data;
}

class NtfsDeepImage : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto& fixture = test::NtfsFixtureVolume();
    if (!fixture.ready) GTEST_SKIP() << fixture.skipReason;
    expected_ = fixture.expected;
    image_ = dir_ / "disk.img";
  }

  void Scan(IFileRecoveryParse* quick = nullptr) {
    ASSERT_EQ(engine_.OpenImage(Utf8ToUtf16(image_.string()).c_str(), 0), 0);
    ASSERT_EQ(engine_.BeginNtfsDeepScan(nullptr), 0);
    EXPECT_GT(test::FeedImage(engine_, image_, quick), 100u);
    EXPECT_EQ(engine_.FinishNtfsDeepScan(), 0);
    tree_ = test::ListTree(engine_);
  }

  const ListedEntry* Find(const std::string& path) const {
    auto it = tree_.find(path);
    return it == tree_.end() ? nullptr : &it->second;
  }

  // Every old file at its path with its bytes; the orphan in its lost folder.
  void ExpectOldVolume(uint64_t volumeStart) {
    for (const char* path : kOldFiles) {
      const ListedEntry* entry = Find(path);
      ASSERT_NE(entry, nullptr) << path << " is not listed";
      EXPECT_EQ(+entry->record.sourceKind, kSourceNtfsDeep);
      EXPECT_EQ(+entry->record.deleted, 1u) << path;
      EXPECT_EQ(+entry->record.areaStart, volumeStart) << path;
      EXPECT_EQ(+entry->record.clusterBytes, 1024u) << path;
      EXPECT_TRUE(ReadEntry(engine_, entry->record) == test::ReadFileBytes(expected_ / path))
          << path << " differs from the original";
    }
    for (const auto& [path, text] : kLiveTexts) {
      const ListedEntry* entry = Find(path);
      ASSERT_NE(entry, nullptr) << path << " is not listed";
      EXPECT_EQ(+entry->record.deleted, 0u) << path;
      const auto data = ReadEntry(engine_, entry->record);
      EXPECT_EQ(std::string(data.begin(), data.end()), text) << path;
    }
    EXPECT_EQ(Find("fake.jpg"), nullptr) << "random bytes named .jpg are judged by content";
    EXPECT_EQ(+Find("a/b/c/depth3.jpg")->record.contentState, 1u);
    const ListedEntry* holey = Find("holey-live.bin");
    ASSERT_NE(holey, nullptr);
    EXPECT_TRUE(ReadEntry(engine_, holey->record) == test::ReadFileBytes(expected_ / "holey-live.bin"))
        << "runs through the attribute list, holes as zeros";
    // Folders rebuilt with their names; the folder whose record a file took
    // over is a lost folder in the root that holds the orphan.
    for (const char* folder : {"a/", "a/b/", "a/b/c/", "tree/sub/deeper/", "Ünïcodé/"}) {
      ASSERT_NE(Find(folder), nullptr) << folder;
      EXPECT_EQ(+Find(folder)->record.isFolder, 1u) << folder;
    }
    EXPECT_EQ(Find("tree/sub/deeper/")->depth, 3);
    const ListedEntry* lost = nullptr;
    for (const auto& [path, entry] : tree_)
      if (path.rfind("LostFolder", 0) == 0 && path.find("orphan.bin") != std::string::npos) lost = &entry;
    ASSERT_NE(lost, nullptr) << "the orphan is not in a lost folder";
    EXPECT_TRUE(ReadEntry(engine_, lost->record) == test::ReadFileBytes(expected_ / "lostparent/orphan.bin"));
  }

  test::TempDir dir_;
  fs::path image_;
  fs::path expected_;
  CProfessionalNtfsRecovery engine_;
  std::map<std::string, ListedEntry> tree_;
};

// mkfs.ntfs -Q writes a new boot sector, MFT and system files and leaves the
// rest: the old records beyond the new MFT still describe the old files, whose
// clusters the new volume has not used.
TEST_F(NtfsDeepImage, AVolumeReformattedOverItsContentsGivesBackItsFiles) {
  fs::copy_file(test::NtfsFixtureVolume().image, image_);
  ASSERT_EQ(test::RunCommand("mkfs.ntfs -F -Q -q -s 512 -c 1024 -p 0 -H 255 -S 63 -L NEW '" +
                             image_.string() + "' >/dev/null 2>&1"),
            0);
  // The quick engine of the new volume sees nothing old, and its allocation
  // map leaves the deep scan the free space.
  CFastNtfsRecovery quick;
  ASSERT_EQ(quick.OpenImage(Utf8ToUtf16(image_.string()).c_str(), 0), 0);
  Scan(&quick);
  EXPECT_FALSE(engine_.mftMap().empty()) << "the new boot sector seeds the MFT map";
  ExpectOldVolume(0);
  // A whole deleted folder tree comes back below the output folder.
  const ListedEntry* tree = Find("tree/");
  ASSERT_NE(tree, nullptr);
  const fs::path out = dir_ / "out" / "tree";
  const std::string outText = out.string();
  // The depth base makes the output path's depth that of the folder's children.
  const int separators = static_cast<int>(std::count(outText.begin(), outText.end(), '/'));
  ASSERT_EQ(engine_.Recover(&tree->record, Utf8ToUtf16(outText).c_str(), separators - tree->depth), 0);
  for (const char* path : {"t1.txt", "sub/t2.txt", "sub/deeper/t3.bin"})
    EXPECT_TRUE(test::SameBytes(out / path, expected_ / "tree" / path)) << path;
}

// No partition table, no boot sector at the area start: the old $MFT record
// found at the volume's MFT places every record after it on that volume.
TEST_F(NtfsDeepImage, AVolumeInADiskWhosePartitionTableWasWipedIsPlacedOnItsVolume) {
  constexpr uint64_t kVolumeStart = 2048;
  const fs::path volume = test::NtfsFixtureVolume().image;
  const uint64_t volumeSectors = fs::file_size(volume) / 512;
  ASSERT_EQ(test::RunCommand("truncate -s " + std::to_string((kVolumeStart + volumeSectors + 2048) * 512) +
                             " '" + image_.string() + "' && echo 'start=2048, size=" +
                             std::to_string(volumeSectors) + ", type=7' | sfdisk -q '" +
                             image_.string() + "' >/dev/null 2>&1 && dd if='" + volume.string() +
                             "' of='" + image_.string() +
                             "' bs=512 seek=2048 conv=notrunc status=none && dd if=/dev/zero of='" +
                             image_.string() + "' bs=512 count=1 conv=notrunc status=none"),
            0);
  Scan();
  ASSERT_EQ(engine_.mftMap().size(), 2u) << "the $MFT record and its mirror's copy";
  EXPECT_EQ(engine_.mftMap().begin()->first, kVolumeStart + 16 * 2);
  ExpectOldVolume(kVolumeStart);
}

}  // namespace
}  // namespace pellmoor
