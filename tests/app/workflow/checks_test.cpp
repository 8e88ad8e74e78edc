/*
 * Tests the workflow checks: verdicts for image destinations, the trial write into a recovery
 * folder, list-filter conversion, and the category and tree layouts of recovered file paths. The
 * file-system cases run in temporary directories and create the paths they are given, so later
 * calls see earlier files.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/workflow/image_checks.h"
#include "app/workflow/list_filter.h"
#include "app/workflow/recovery_folder_check.h"
#include "engine/file_details.h"
#include "engine/recovery_path.h"
#include "support/test_support.h"

namespace pellmoor::app {
namespace {

constexpr uint64_t kGiB = 1ULL << 30;

TEST(ImagePathChecks, RulesInTheirOrder) {
  struct Case {
    const char* what;
    uint64_t sourceBytes;
    ImageDestination destination;
    ImagePathVerdict verdict;
  };
  // The first case sits on the source with ample free space, so its verdict shows the source rule
  // is checked before size and space. The boundary cases: exactly 4 GiB is accepted on FAT32 while
  // 5 GiB is refused, free space equal to the size is refused while one byte more is accepted, and
  // unknown free space is accepted.
  const Case cases[] = {
      {"on the source", kGiB, {true, "EXT4", true, 100 * kGiB}, ImagePathVerdict::kOnSource},
      {"5 GiB to FAT32", 5 * kGiB, {false, "FAT32", true, 100 * kGiB}, ImagePathVerdict::kFat32TooLarge},
      {"3 GiB to FAT32", 3 * kGiB, {false, "FAT32", true, 100 * kGiB}, ImagePathVerdict::kAccepted},
      {"exactly 4 GiB to FAT32", 4 * kGiB, {false, "FAT32", true, 100 * kGiB}, ImagePathVerdict::kAccepted},
      {"3 GiB to FAT16", 3 * kGiB, {false, "FAT16", true, 100 * kGiB}, ImagePathVerdict::kFatTooLarge},
      {"3 GiB to FAT", 3 * kGiB, {false, "FAT", true, 100 * kGiB}, ImagePathVerdict::kFatTooLarge},
      {"free equals size", 3 * kGiB, {false, "EXT4", true, 3 * kGiB}, ImagePathVerdict::kNoSpace},
      {"free one byte more", 3 * kGiB, {false, "EXT4", true, 3 * kGiB + 1}, ImagePathVerdict::kAccepted},
      {"free unknown", 3 * kGiB, {false, "NTFS", false, 0}, ImagePathVerdict::kAccepted},
  };
  for (const Case& c : cases) {
    // Only the byte count is set; every other source field keeps its default.
    ImageSource source;
    source.bytes = c.sourceBytes;
    EXPECT_EQ(CheckImagePath(source, c.destination), c.verdict) << c.what;
  }
}

// An attached image as the source: writing the copy over the image itself is
// refused; a new file beside it is not on the source.
TEST(ImagePathChecks, AnImageSourceIsNeverItsOwnDestination) {
  test::TempDir dir;
  const auto image = dir / "disk.img";
  std::ofstream(image) << std::string(4096, 'x');
  // Both the partition and whole-disk forms of the source must give the same answers.
  for (bool wholeDisk : {false, true}) {
    ImageSource source{wholeDisk, image.string(), 4096};
    EXPECT_TRUE(DescribeImageDestination(image.string(), source).onSource);
    const ImageDestination beside = DescribeImageDestination((dir / "copy.img").string(), source);
    EXPECT_FALSE(beside.onSource);
    EXPECT_TRUE(beside.freeKnown);
    EXPECT_FALSE(beside.fileSystemName.empty());
  }
}

// A folder is tried with a real file before a recovery starts; what it
// leaves behind is nothing.
TEST(RecoveryFolderCheck, AFolderThatTakesNoFilesOrTooFewBytesIsSaidAtOnce) {
  test::TempDir dir;
  const std::string folder = dir.path().string();
  EXPECT_EQ(CheckRecoveryFolder(folder, 1024).verdict, RecoveryFolderVerdict::kAccepted);
  // The trial file is removed after the check.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  // No folder has ~0ULL bytes free, so the verdict is kNoSpace while the free space found is still
  // reported.
  const RecoveryFolderCheck full = CheckRecoveryFolder(folder, ~0ULL);
  EXPECT_EQ(full.verdict, RecoveryFolderVerdict::kNoSpace);
  EXPECT_GT(full.freeBytes, 0u);
  // A "folder" that is a file, and one that is gone: even root writes nothing there.
  std::ofstream(dir / "plain.txt") << "x";
  // Both a plain file and a missing path must give kNotWritable with the OS error kept.
  for (const std::string bad : {folder + "/plain.txt", folder + "/missing"}) {
    const RecoveryFolderCheck check = CheckRecoveryFolder(bad, 0);
    EXPECT_EQ(check.verdict, RecoveryFolderVerdict::kNotWritable) << bad;
    EXPECT_NE(check.osError, 0) << bad;
  }
}

TEST(ListFilter, ConversionAndDefaults) {
  // In the first case each * becomes . and each . is escaped with a backslash; in the second, + is
  // escaped too.
  EXPECT_EQ(ConvertListFilter(u"*.jpg|*.png"), u".\\.jpg|.\\.png");
  EXPECT_EQ(ConvertListFilter(u"\\*a+b"), u"\\a\\+b");
  EXPECT_EQ(BuildListFilter({"jpg", "png"}), u"*.jpg|*.png");
  // An empty list gives the default filter, which covers at least jpg, mp3 and ".other".
  const std::u16string all = BuildListFilter({});
  EXPECT_NE(all.find(u"*.jpg"), std::u16string::npos);
  EXPECT_NE(all.find(u"*.mp3"), std::u16string::npos);
  EXPECT_NE(all.find(u".other"), std::u16string::npos);
}

// Clashes are numbered before the extension; a name without "." goes to "others".
TEST(CategoryRecoveryPath, CategoryFoldersAndNumberedClashes) {
  test::TempDir dir;
  const std::string root = dir.path().string();
  std::vector<std::string> written;
  // Each path is written before the next call, so the second and third "a.jpg" meet a clash and
  // get (1) and (2). "../evil.txt" has its slash replaced and stays under the root.
  for (const char* name : {"a.jpg", "a.jpg", "a.jpg", "README", "song.MP3", "../evil.txt"}) {
    const std::string path = CategoryRecoveryPath(root, name);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << "x";
    written.push_back(std::filesystem::path(path).lexically_relative(dir.path()).string());
  }
  EXPECT_EQ(written, (std::vector<std::string>{"photo/a.jpg", "photo/a(1).jpg", "photo/a(2).jpg",
                                               "others/README", "audio/song.MP3", "document/.._evil.txt"}));
}

// The engine's folder path re-created name by name, each made safe: a hostile
// name stays below the output folder; carved files share one folder.
TEST(TreeRecoveryPath, FoldersOfThePathSafeNamesAndNumberedClashes) {
  test::TempDir dir;
  const std::string root = dir.path().string();
  struct Case {
    std::u16string folder;
    const char* name;
    bool carved;
    const char* taken;
    const char* expected;
  };
  // Backslash and slash both separate folders, so the second case clashes with the first. A ".."
  // part becomes "_". Carved files ignore the folder and go under Carved/photo, with a valid taken
  // date as a further subfolder.
  const Case cases[] = {
      {u"DCIM\\100CANON\\", "IMG_1.JPG", false, "", "DCIM/100CANON/IMG_1.JPG"},
      {u"DCIM/100CANON/", "IMG_1.JPG", false, "", "DCIM/100CANON/IMG_1(1).JPG"},
      {u"", "top.txt", false, "", "top.txt"},
      {u"\\..\\..\\", "x.txt", false, "", "_/_/x.txt"},
      {u"a/../", "../y.txt", false, "", "a/_/.._y.txt"},
      {u"Documents/", "f00001.jpg", true, "", "Carved/photo/f00001.jpg"},
      {u"", "2048.jpg", true, "2021-05-04 10:11:12", "Carved/photo/2021-05-04/2048.jpg"},
      // A date that is none is no folder, whatever its characters.
      {u"", "4096.jpg", true, "../../x", "Carved/photo/4096.jpg"},
  };
  for (const Case& c : cases) {
    // Value-initialised, so every field the case does not set is zero.
    FileEntryRecord entry {};
    entry.sourceKind = c.carved ? kSourceCarving : kSourceFatQuick;
    SetNameField(entry.name, c.name);
    StoreFileDetails(&entry, FileDetails{.taken = c.taken});
    const std::string path = TreeRecoveryPath(root, c.folder, entry);
    EXPECT_EQ(std::filesystem::path(path).lexically_relative(dir.path()).string(), c.expected) << c.name;
    // The file is written so that later cases see it as a clash.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << "x";
  }
}

}  // namespace
}  // namespace pellmoor::app
