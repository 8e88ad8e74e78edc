// The folder walk and extraction on real volumes made by mkfs.vfat and mtools.

#include <gtest/gtest.h>

#include <set>

#include "fat_fixtures.h"
#include "fs/fat/fat_extract.h"

namespace pellmoor {
namespace {

using test::FoundFile;
using test::OpenFatImage;

const std::string kLongName = std::string(251, 'L') + ".txt";
const std::string kUnicodeName = "Ünïcödé файл.txt";

// What every volume of the common tree must give: stored path -> original.
// mtools writes 8.3 names without long-name entries (lower case through the
// case flags), so deleted ones carry "!" for their first character.
const std::vector<std::pair<std::string, std::string>> kDeletedFiles = {
    {"!ONE.TXT", "gone.txt"},
    {kLongName, "long.txt"},
    {kUnicodeName, "uni.txt"},
    {"!mpty.dat", "empty.dat"},
    {"d1/d2/d3/!eep.bin", "deep.bin"},
    {"!rash/!hoto.jpg", "photo.jpg"},
    {"!rash/!otes.txt", "notes.txt"},
    {"!rash/!ub/!nner.txt", "inner.txt"},
    // Live files of a folder deleted without its contents follow their chains,
    // fragments included.
    {"!IVEDIR/frag.bin", "frag.bin"},
    {"!IVEDIR/live.txt", "live.txt"},
    {"!IVEDIR/y", "y"},
};

class FatTreeTest : public ::testing::TestWithParam<std::string> {};

TEST_P(FatTreeTest, FindsDeletedFilesInTheirFoldersAndRecoversThemByteExact) {
  PELLMOOR_REQUIRE_FAT_FIXTURES(dir);
  OpenFatImage image(dir / GetParam());
  ASSERT_EQ(image.status, 0);
  std::vector<std::string> folders;
  auto found = test::WalkImage(image, test::JpegOnlyCheck, &folders);

  for (const auto& [path, original] : kDeletedFiles) {
    SCOPED_TRACE(path);
    auto it = found.find(path);
    ASSERT_NE(it, found.end());
    const FileEntryRecord& r = it->second.record;
    EXPECT_EQ(+r.isFolder, 0u);
    EXPECT_EQ(+r.sourceKind, kSourceFatQuick);
    EXPECT_EQ(+r.deleted, 1u);
    EXPECT_EQ(+r.contentState, 1u);
    EXPECT_EQ(+r.clusterBytes, image.volume.params.clusterBytes());
    EXPECT_EQ(+r.dataBase, image.volume.params.dataStart);
    EXPECT_NE(+r.modified, 0u);
    const auto expected = test::ReadFileBytes(test::OriginalsOf(dir, GetParam()) / original);
    EXPECT_EQ(+r.size, expected.size());
    int status = -1;
    EXPECT_EQ(test::ExtractToBytes(image, r, &status), expected);
    EXPECT_EQ(status, 0);
  }
  // A ".jpg" that holds text is stored with content state 0.
  ASSERT_EQ(found.count("!AKE.JPG"), 1u);
  EXPECT_EQ(+found.at("!AKE.JPG").record.contentState, 0u);
  // Live files in live folders are not listed.
  EXPECT_EQ(found.count("keep.txt"), 0u);
  EXPECT_EQ(found.count("d1/d2/d3/stay.txt"), 0u);
  EXPECT_EQ(found.count("quiet/still.txt"), 0u);
  // The folders above the found files, live ones included, once each.
  const std::set<std::string> folderSet(folders.begin(), folders.end());
  EXPECT_EQ(folderSet.size(), folders.size());
  for (const char* f : {"d1/", "d1/d2/", "d1/d2/d3/", "!rash/", "!rash/!ub/", "!IVEDIR/"})
    EXPECT_EQ(folderSet.count(f), 1u) << f;
  // Depths count from the root.
  EXPECT_EQ(found.at("d1/d2/d3/!eep.bin").parentDepth, 3u);
  EXPECT_EQ(found.at("!rash/!ub/!nner.txt").parentDepth, 2u);
  EXPECT_EQ(found.at("!ONE.TXT").parentDepth, 0u);
  EXPECT_EQ(found.at("!ONE.TXT").parentCluster, image.volume.params.rootCluster);
}

INSTANTIATE_TEST_SUITE_P(Volumes, FatTreeTest,
                         ::testing::Values("fat12.img", "fat16.img", "fat32.img", "fat32-4k.img"),
                         [](const auto& info) {
                           std::string n = info.param.substr(0, info.param.find('.'));
                           for (char& c : n) c = c == '-' ? '_' : c;
                           return n;
                         });

TEST(FatFolderWalk, TellsTheFatKindsApart) {
  PELLMOOR_REQUIRE_FAT_FIXTURES(dir);
  struct Case { const char* image; FatKind kind; uint32_t clusterBytes; };
  for (const Case& c : {Case{"fat12.img", FatKind::kFat12, 1024}, {"fat16.img", FatKind::kFat16, 2048},
                        {"fat32.img", FatKind::kFat32, 512}, {"fat32-4k.img", FatKind::kFat32, 4096}}) {
    OpenFatImage image(dir / c.image);
    ASSERT_EQ(image.status, 0) << c.image;
    EXPECT_EQ(image.volume.params.kind, c.kind) << c.image;
    EXPECT_EQ(image.volume.params.clusterBytes(), c.clusterBytes) << c.image;
  }
}

TEST(FatFolderWalk, WalksTheWholeFat16RootBeyond512Entries) {
  PELLMOOR_REQUIRE_FAT_FIXTURES(dir);
  OpenFatImage image(dir / "fat16.img");
  ASSERT_EQ(image.status, 0);
  EXPECT_EQ(image.volume.params.rootEntries, 1024u);
  auto found = test::WalkImage(image);
  for (const char* name : {"!10.TXT", "!590.TXT", "!600.TXT"}) EXPECT_EQ(found.count(name), 1u) << name;
  EXPECT_EQ(test::ExtractToBytes(image, found.at("!600.TXT").record),
            std::vector<uint8_t>({'f', 'i', 'l', 'e', ' ', '6', '0', '0', '\n'}));
}

TEST(FatFolderWalk, FindsClearedFat32HighWordsThroughTheContent) {
  PELLMOOR_REQUIRE_FAT_FIXTURES(dir);
  OpenFatImage image(dir / "fat32.img");
  ASSERT_EQ(image.status, 0);
  std::vector<std::string> folders;
  auto found = test::WalkImage(image, test::JpegOnlyCheck, &folders);
  // The folder's clusters lie past 65,536 and its entries lost their high words.
  const auto jpg = found.find("pad/!IGH/!igh.jpg");
  ASSERT_NE(jpg, found.end());
  EXPECT_GE(+jpg->second.record.entryKey, 65536u);
  EXPECT_EQ(test::ExtractToBytes(image, jpg->second.record),
            test::ReadFileBytes(dir / "originals/high.jpg"));
  // A text file cannot be told by its content: its high word stays 0.
  const auto txt = found.find("pad/!IGH/!igh.txt");
  ASSERT_NE(txt, found.end());
  EXPECT_LT(+txt->second.record.entryKey, 65536u);
  // The live folder on the way is stored too.
  EXPECT_EQ(std::count(folders.begin(), folders.end(), "pad/"), 1);
}

TEST(FatFolderWalk, SkipsAFolderWhoseClusterWasReused) {
  PELLMOOR_REQUIRE_FAT_FIXTURES(dir);
  OpenFatImage image(dir / "fat16-reused.img");
  ASSERT_EQ(image.status, 0);
  std::vector<std::string> folders;
  auto found = test::WalkImage(image, {}, &folders);
  EXPECT_TRUE(found.empty());
  EXPECT_TRUE(folders.empty());
}

TEST(FatFolderWalk, MarksFilesOfADeletedFolderWithTheFolderDeletedFlag) {
  PELLMOOR_REQUIRE_FAT_FIXTURES(dir);
  OpenFatImage image(dir / "fat16.img");
  ASSERT_EQ(image.status, 0);
  test::CollectingSink sink;
  FatFolderWalk walk(image.volume, u'Q', {}, &sink);
  walk.Start();
  while (walk.Step()) {
  }
  bool sawLiveDir = false;
  for (const auto& [cluster, info] : walk.folderMap()) {
    if (std::string(info.record.name) == "!IVEDIR") {
      sawLiveDir = true;
      EXPECT_EQ(+info.record.deleted, 1u);
      EXPECT_EQ(+info.record.driveLetter, u'Q');
      EXPECT_EQ(walk.FolderDepth(cluster), 1u);
    }
    if (std::string(info.record.name) == "quiet") {
      EXPECT_EQ(+info.record.deleted, 0u);
    }
  }
  EXPECT_TRUE(sawLiveDir);
}

}  // namespace
}  // namespace pellmoor
