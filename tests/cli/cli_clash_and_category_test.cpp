// Two deleted files of one name in one folder are both kept, the later as
// "name(1).ext", and a ".jpe" picture goes to "photo": by the NTFS engine's
// folder recovery and by the command, on a small NTFS volume.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "fs/ntfs/fast_ntfs_recovery.h"
#include "platform/codepage.h"
#include "support/test_support.h"
#include "tests/fs/ntfs/ntfs_memory_volume.h"

namespace pellmoor {
namespace {

namespace fs = std::filesystem;

// The flag words passed to AddEntry: the folder carries the directory flag and each file carries
// none, which is the deleted setup these tests rely on.
constexpr uint16_t kDeletedFolder = kRecordDirectory;
constexpr uint16_t kDeletedFile = 0;
// The first bytes of a JFIF picture, so the content check agrees with ".jpe".
const std::string kJfif("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20);

// Maps each regular file's path, relative to folder, to its whole contents. Folders leave no entry
// of their own. Because a std::map is compared key by key, the order in which the filesystem
// yields files does not matter.
std::map<std::string, std::string> FilesBelow(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& item : fs::recursive_directory_iterator(folder)) {
    if (!item.is_regular_file()) continue;
    const auto bytes = test::ReadFileBytes(item.path());
    files[fs::relative(item.path(), folder).string()] = std::string(bytes.begin(), bytes.end());
  }
  return files;
}

class SameNamesVolume : public ::testing::Test {
 protected:
  void SetUp() override {
    // Record 16 is the folder "shots" under record 5. Records 17 and 18 both sit in 16 under the
    // same name, so one of them must be renamed on recovery. Record 19's extension is upper case,
    // yet it is expected in "photo".
    image_.AddEntry(16, kDeletedFolder, 5, u"shots");
    image_.AddEntry(17, kDeletedFile, 16, u"same.txt", "first copy");
    image_.AddEntry(18, kDeletedFile, 16, u"same.txt", "second copy");
    image_.AddEntry(19, kDeletedFile, 16, u"beach.JPE", kJfif);
  }

  // The volume as an image file the command recognises: with its boot-sector signature.
  fs::path ImageFile() {
    auto bytes = test::ReadFileBytes(image_.Materialise());
    // Bytes 510 and 511 end the first 512-byte sector; the materialised image is copied before
    // they are set, so the engine test reads it without them.
    bytes[510] = 0x55;
    bytes[511] = 0xAA;
    const fs::path path = dir_.path() / "same-names.img";
    test::WriteFileBytes(path, bytes);
    return path;
  }

  test::InMemoryVolume image_;
  test::TempDir dir_;
};

TEST_F(SameNamesVolume, FolderRecoveryKeepsBothFilesOfOneName) {
  CFastNtfsRecovery engine;
  ASSERT_EQ(engine.OpenImage(Utf8ToUtf16(image_.Materialise()).c_str(), 0), 0);
  ASSERT_EQ(engine.Scan(nullptr), 0);
  std::vector<FileEntryRecord> root;
  ASSERT_EQ(engine.ListFolder(nullptr, 0, &root), 0);
  // The root lists only the deleted folder "shots"; its three files are reached by recovering that
  // folder.
  ASSERT_EQ(root.size(), 1u);
  const fs::path target = dir_.path() / "out" / "shots";
  const std::string text = target.string();
  // The third argument to Recover is one less than the number of '/' in the target. For example,
  // "/tmp/d/out/shots" has 4 slashes, so 3 is passed.
  const int separators = static_cast<int>(std::count(text.begin(), text.end(), '/'));
  ASSERT_EQ(engine.Recover(&root[0], Utf8ToUtf16(text).c_str(), separators - 1), 0);
  // The later record, 18, gets "(1)" before its extension. The distinct contents show which record
  // went to which name.
  EXPECT_EQ(FilesBelow(target), (std::map<std::string, std::string>{
                                    {"same.txt", "first copy"},
                                    {"same(1).txt", "second copy"},
                                    {"beach.JPE", kJfif},
                                }));
}

TEST_F(SameNamesVolume, CommandKeepsBothAndPutsJpeInPhoto) {
  const fs::path image = ImageFile();
  const fs::path flat = dir_.path() / "flat", tree = dir_.path() / "tree";
  std::string output;
  const std::string cli = "'" + test::CliPath().string() + "' ";
  // Without --tree the files are grouped by category: the .txt files go under "document" and the
  // JPE under "photo".
  ASSERT_EQ(test::RunCommand(cli + "recover '" + image.string() + "' --out '" + flat.string() + "'", &output), 0)
      << output;
  EXPECT_EQ(FilesBelow(flat), (std::map<std::string, std::string>{
                                  {"document/same.txt", "first copy"},
                                  {"document/same(1).txt", "second copy"},
                                  {"photo/beach.JPE", kJfif},
                              }));
  // --tree keeps the volume's folders instead, so all three files land under "shots".
  ASSERT_EQ(test::RunCommand(cli + "recover '" + image.string() + "' --out '" + tree.string() + "' --tree", &output), 0)
      << output;
  EXPECT_EQ(FilesBelow(tree), (std::map<std::string, std::string>{
                                  {"shots/same.txt", "first copy"},
                                  {"shots/same(1).txt", "second copy"},
                                  {"shots/beach.JPE", kJfif},
                              }));
}

}  // namespace
}  // namespace pellmoor
