// The NTFS engine on records that no tool writes but a damaged or crafted
// disk can hold: names that would lead out of the output folder, parent
// chains that loop, parents that are not file records at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "fs/ntfs/fast_ntfs_recovery.h"
#include "platform/codepage.h"
#include "tests/fs/ntfs/ntfs_memory_volume.h"
#include "tests/fs/ntfs/ntfs_test_helpers.h"

namespace pellmoor {
namespace {

namespace fs = std::filesystem;

constexpr uint16_t kDeletedFolder = kRecordDirectory;
constexpr uint16_t kDeletedFile = 0;

class NtfsHostileVolume : public ::testing::Test {
 protected:
  void SetUp() override {
    image_.AddEntry(16, kDeletedFolder, 5, u"evil");
    image_.AddEntry(17, kDeletedFile, 16, u"..", "dotdot");
    image_.AddEntry(18, kDeletedFile, 16, u"a/b", "slash");
    image_.AddEntry(19, kDeletedFile, 16, u"../../escape.txt", "escape");
    image_.AddEntry(20, kDeletedFile, 16, std::u16string(u"ctl\x01\nname\0x", 11), "control");
    image_.AddEntry(21, kDeletedFile, 16, u".", "dot");
    // A chain that loops: 22 in 23, 23 in 24, 24 in 23.
    image_.AddEntry(22, kDeletedFile, 23, u"looped.txt", "loop");
    image_.AddEntry(23, kDeletedFolder, 24, u"L1");
    image_.AddEntry(24, kDeletedFolder, 23, u"L2");
    // Its own parent.
    image_.AddEntry(25, kDeletedFile, 25, u"self.txt", "self");
    // A parent that holds no file record (record 31 stays zeros).
    image_.AddEntry(26, kDeletedFile, 31, u"orphan.txt", "orphan");
    // A parent number past the MFT.
    image_.AddEntry(27, kDeletedFile, 4000000, u"far.txt", "far");
    path_ = image_.Materialise();
    ASSERT_FALSE(path_.empty());
    ASSERT_EQ(engine_.OpenImage(Utf8ToUtf16(path_).c_str(), 0), 0);
    ASSERT_EQ(engine_.Scan(nullptr), 0);
  }

  test::InMemoryVolume image_;
  std::string path_;
  CFastNtfsRecovery engine_;
  test::TempDir out_;
};

TEST_F(NtfsHostileVolume, NamesFromDiskNeverLeadOutOfTheOutputFolder) {
  std::vector<FileEntryRecord> root;
  ASSERT_EQ(engine_.ListFolder(nullptr, 0, &root), 0);
  const FileEntryRecord* evil = nullptr;
  for (const auto& entry : root)
    if (std::string(entry.name) == "evil") evil = &entry;
  ASSERT_NE(evil, nullptr);
  const fs::path target = out_.path() / "inner" / "restore";
  const std::string text = target.string();
  const int separators = static_cast<int>(std::count(text.begin(), text.end(), '/'));
  ASSERT_EQ(engine_.Recover(evil, Utf8ToUtf16(text).c_str(), separators - 1), 0);
  std::set<std::string> written;
  for (const auto& item : fs::recursive_directory_iterator(out_.path())) {
    const std::string relative = fs::relative(item.path(), out_.path()).string();
    EXPECT_EQ(relative.rfind("inner", 0), 0u) << "written outside: " << relative;
    if (item.is_regular_file()) written.insert(fs::relative(item.path(), target).string());
  }
  // "." and ".." both become "_", and the later is kept as "_(1)", as two
  // entries of one name are; a name ends at a NUL.
  EXPECT_EQ(written, (std::set<std::string>{"_", "_(1)", "a_b", ".._.._escape.txt", "ctl__name"}));
}

TEST_F(NtfsHostileVolume, LoopsAndBrokenParentChainsEnd) {
  std::vector<FileEntryRecord> files;
  ASSERT_EQ(engine_.ListByType(u"*.txt|.other", &files), 1);
  std::set<std::string> names;
  for (const auto& entry : files) {
    names.insert(entry.name);
    char16_t path[260];
    engine_.GetEntryPath(&entry, path, 260);  // ends, whatever the chain
  }
  for (const char* name : {"looped.txt", "self.txt", "orphan.txt", "far.txt"}) EXPECT_TRUE(names.count(name)) << name;

  // Parents that are no folders become lost folders in the root, holding their files.
  std::vector<FileEntryRecord> root;
  ASSERT_EQ(engine_.ListFolder(nullptr, 0, &root), 0);
  std::set<std::string> rootNames;
  for (const auto& entry : root) rootNames.insert(entry.name);
  EXPECT_TRUE(rootNames.count("LostFolder31"));
  EXPECT_TRUE(rootNames.count("LostFolder25"));
  for (const auto& entry : root) {
    if (std::string(entry.name) != "LostFolder31") continue;
    std::vector<FileEntryRecord> children;
    ASSERT_EQ(engine_.ListFolder(&entry, 1, &children), 0);
    ASSERT_EQ(children.size(), 1u);
    EXPECT_STREQ(children[0].name, "orphan.txt");
  }
}

}  // namespace
}  // namespace pellmoor
