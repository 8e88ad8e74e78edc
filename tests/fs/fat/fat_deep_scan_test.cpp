// The FAT deep engine on volumes made by mkfs.vfat and mtools: folders
// removed with mdeltree after they grew past one cluster, volumes reformatted
// over their old contents, the FAT12/16 root areas. The sectors are handed
// over as the deep-scan coordinator hands them: folder starts to
// AddFolderStart, other directory sectors to AddFolderSector.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>

#include "engine/fat_dir_rules.h"
#include "fat_deep_feed.h"
#include "fat_fixtures.h"
#include "fs/fat/fat_geometry.h"
#include "fs/fat/professional_fat_recovery.h"
#include "platform/codepage.h"
#include "signatures/signature_catalogue.h"

namespace pellmoor {
namespace {

namespace fs = std::filesystem;

// The original files below a folder, as "relative/path" -> bytes path.
std::map<std::string, fs::path> OriginalsBelow(const fs::path& top) {
  std::map<std::string, fs::path> out;
  for (const auto& e : fs::recursive_directory_iterator(top))
    if (e.is_regular_file()) out[fs::relative(e.path(), top).string()] = e.path();
  return out;
}

TEST(FatGeometry, TwoFolderStartsFixTheLayoutOnlyWhenTheyAgree) {
  struct Case {
    GeometryAnchor a, b;
    uint64_t areaStart;
    bool derived;
    uint32_t sectorsPerCluster, dataStart;
  } cases[] = {
      {{5, 10000}, {9, 10032}, 0, true, 8, 9976},
      {{9, 10032}, {5, 10000}, 0, true, 8, 9976},    // either order
      {{5, 10000}, {9, 10032}, 2048, true, 8, 7928},  // relative to the area
      {{5, 10000}, {8, 10024}, 0, true, 8, 9976},
      {{5, 10000}, {8, 10018}, 0, false, 0, 0},      // 6 sectors a cluster
      {{5, 10000}, {9, 10031}, 0, false, 0, 0},      // not a whole multiple
      {{5, 10000}, {5, 10032}, 0, false, 0, 0},      // one cluster, two places
      {{9, 10000}, {5, 10032}, 0, false, 0, 0},      // larger cluster lower down
      {{5, 10000}, {6, 10256}, 0, false, 0, 0},      // 256 sectors a cluster
      {{1000, 100}, {1001, 164}, 0, false, 0, 0},    // cluster 2 before the disk
      {{1000, 64100}, {1001, 64164}, 100000, false, 0, 0},  // before the area
  };
  for (const Case& c : cases) {
    const auto g = DeriveGeometry(c.a, c.b, c.areaStart);
    ASSERT_EQ(g.has_value(), c.derived) << c.a.cluster << "@" << c.a.sector;
    if (!g) continue;
    EXPECT_EQ(g->sectorsPerCluster, c.sectorsPerCluster);
    EXPECT_EQ(g->dataStart, c.dataStart);
    EXPECT_EQ(g->areaStart, c.areaStart);
  }
}

TEST(FatGeometry, SectorsAreAttributedToClustersAndToTheRootAreaBeforeCluster2) {
  FatGeometryList list;
  FatGeometry boot{4, 600, 0, 32};
  FatGeometry found{8, 10000, 0, 32};
  ASSERT_TRUE(list.Add(boot, true));
  ASSERT_TRUE(list.Add(found));
  EXPECT_FALSE(list.Add(found));  // the same layout twice is one layout
  EXPECT_EQ(list.FindGeometryForCluster(608, 4), 0);
  EXPECT_EQ(list.FindGeometryForCluster(10016, 4), 1);
  EXPECT_EQ(list.FindGeometryForCluster(10017, 4), -1);
  EXPECT_EQ(list.FindGeometryContaining(10023, 4), 1);
  EXPECT_EQ(list.FindGeometryContaining(10024, 4), -1);
  // The boot sector's layout is the nearest only when no other one reaches.
  EXPECT_EQ(list.ChooseNearestGeometry(5000), 0);
  EXPECT_EQ(list.ChooseNearestGeometry(20000), 1);
  const auto cluster3 = list.ClusterStartingAt(604);
  ASSERT_TRUE(cluster3);
  EXPECT_EQ(cluster3->geometry, 0);
  EXPECT_EQ(cluster3->cluster, 3u);
  EXPECT_FALSE(list.ClusterStartingAt(605));
  // Every sector of the 32-sector root area, and nothing before it.
  for (uint64_t s : {568, 580, 599}) {
    const auto root = list.ClusterStartingAt(s);
    ASSERT_TRUE(root) << s;
    EXPECT_EQ(root->cluster, 0u);
    EXPECT_EQ(root->sectors, 1u);
  }
  EXPECT_FALSE(list.ClusterStartingAt(567));
}

// Folders removed with mdeltree after they grew past one cluster: every
// file comes back under its folder's long name, byte-exact.
TEST(FatDeepScan, FoldersRemovedAfterGrowingPastOneClusterKeepAllTheirFiles) {
  PELLMOOR_REQUIRE_DEEP_FIXTURES(dir);
  DeepScan scan = ScanDeep(dir / "tree32.img");
  test::TempDir scratch;
  std::ifstream list(dir / "deleted.txt");
  int folders = 0, files = 0;
  for (std::string folder; std::getline(list, folder);) {
    ++folders;
    ASSERT_TRUE(scan.folders.count(folder)) << folder;
    EXPECT_EQ(+scan.folders[folder].deleted, 1u) << folder;
    for (const auto& [relative, original] : OriginalsBelow(dir / "tree" / folder)) {
      const std::string path = folder + "/" + relative;
      ASSERT_TRUE(scan.files.count(path)) << path;
      const FileEntryRecord& found = scan.files[path];
      EXPECT_EQ(+found.deleted, 1u) << path;
      EXPECT_EQ(+found.sourceKind, kSourceFatDeep);
      EXPECT_EQ(Recovered(*scan.engine, found, scratch.path()), test::ReadFileBytes(original))
          << path;
      ++files;
    }
  }
  EXPECT_EQ(folders, 20);
  EXPECT_EQ(files, 20 * 10 + 10 * 5);
  // Live folders and files are listed as well, as live.
  const std::string live = "Project folder 020/Sub folder of 020/Inner note 3 of 020.txt";
  ASSERT_TRUE(scan.files.count(live));
  EXPECT_EQ(+scan.files[live].deleted, 0u);
  EXPECT_EQ(scan.files.size(), 3150u);
  EXPECT_TRUE(scan.engine->memoryNote().empty());
}

// mkfs.vfat over an old volume: the old folders come back with their files
// and long names, named where their entry survived (the FAT32 volume's old
// root lies past the new, smaller FATs) and "LostFolder<cluster>" where it
// went with the old root (the FAT16 root area, cleared by the new volume).
TEST(FatDeepScan, ReformattedVolumesGiveBackTheirOldFolders) {
  PELLMOOR_REQUIRE_DEEP_FIXTURES(dir);
  for (const auto& [image, named] : {std::pair{"reformat32.img", true},
                                     std::pair{"reformat16.img", false}}) {
    SCOPED_TRACE(image);
    DeepScan scan = ScanDeep(dir / image);
    test::TempDir scratch;
    std::map<std::string, std::string> found;  // original top folder -> name found
    for (const auto& [path, record] : scan.folders) {
      if (path.find('/') != std::string::npos) continue;
      const std::string lost = "LostFolder" + std::to_string(record.entryKey);
      if (named) {
        EXPECT_EQ(path.rfind("Project folder ", 0), 0u) << path;
        found[path] = path;
        continue;
      }
      EXPECT_EQ(path, lost);
      // A lost folder is known by the files it holds.
      for (const auto& [file, r] : scan.files)
        if (file.rfind(path + "/Report number 00 of folder ", 0) == 0)
          found["Project folder " + file.substr(file.size() - 7, 3)] = path;
    }
    int matched = 0;
    for (const auto& [relative, original] : OriginalsBelow(dir / "reformat")) {
      const std::string top = relative.substr(0, relative.find('/'));
      ASSERT_TRUE(found.count(top)) << relative;
      const std::string path = found[top] + relative.substr(top.size());
      ASSERT_TRUE(scan.files.count(path)) << path;
      EXPECT_EQ(Recovered(*scan.engine, scan.files[path], scratch.path()),
                test::ReadFileBytes(original))
          << path;
      ++matched;
    }
    EXPECT_EQ(matched, 30 * 8 + 3 * 5);
  }
}

// The root area of FAT12/16 volumes lies just before cluster 2: 32 sectors
// on volumes that mkfs.vfat makes for disks, 14 on a 1.44 MB floppy. It is
// found from the boot sector, and without one from the folders' layout.
TEST(FatDeepScan, RootAreaFilesAreFoundWithAndWithoutTheBootSector) {
  PELLMOOR_REQUIRE_DEEP_FIXTURES(dir);
  test::TempDir scratch;
  for (const char* image : {"root16.img", "floppy12.img"}) {
    for (bool wipeBoot : {false, true}) {
      SCOPED_TRACE(std::string(image) + (wipeBoot ? " without boot sector" : ""));
      fs::path source = dir / image;
      if (wipeBoot) {
        std::vector<uint8_t> bytes = test::ReadFileBytes(source);
        std::fill(bytes.begin(), bytes.begin() + 512, 0);
        source = scratch / "wiped.img";
        test::WriteFileBytes(source, bytes);
      }
      DeepScan scan = ScanDeep(source);
      for (int i = 1; i <= 6; ++i) {
        const std::string name = "Root file with a long name " + std::to_string(i) + ".txt";
        ASSERT_TRUE(scan.files.count(name)) << name;
        EXPECT_EQ(+scan.files[name].deleted, i == 2 || i == 5 ? 1u : 0u);
        EXPECT_EQ(Recovered(*scan.engine, scan.files[name], scratch.path()),
                  test::ReadFileBytes(dir / "root" / name));
      }
      EXPECT_TRUE(scan.files.count("Project folder 001/Report number 02 of folder 001.txt"));
      EXPECT_TRUE(scan.files.count(
          "Project folder 000/Sub folder of 000/Inner note 4 of 000.txt"));
    }
  }
}

// Hand-made directory sectors at the positions the text's example uses:
// clusters 5 and 9 at sectors 10,000 and 10,032 (8 sectors a cluster,
// cluster 2 at sector 9,976), no boot sector.
class HandMadeVolume : public ::testing::Test {
 protected:
  static constexpr std::size_t kSector = 512;
  static constexpr uint64_t kSectors = 10100;

  void SetUp() override {
    image_.assign(kSectors * kSector, 0);
    for (std::size_t i = 0; i < 2048; ++i) image_[10008 * kSector + i * 4] = static_cast<uint8_t>(i);
  }
  uint8_t* SectorAt(uint64_t s) { return image_.data() + s * kSector; }
  // A short entry dated 2020-01-01 12:00.
  static void Entry(uint8_t* e, const char* name11, uint8_t attr, uint32_t cluster, uint32_t size) {
    std::memcpy(e, name11, 11);
    e[11] = attr;
    const uint16_t time = 12 << 11, date = (40 << 9) | (1 << 5) | 1;
    for (int at : {14, 22}) e[at] = time & 0xFF, e[at + 1] = time >> 8;
    for (int at : {16, 18, 24}) e[at] = date & 0xFF, e[at + 1] = date >> 8;
    e[20] = (cluster >> 16) & 0xFF, e[21] = cluster >> 24;
    e[26] = cluster & 0xFF, e[27] = (cluster >> 8) & 0xFF;
    for (int i = 0; i < 4; ++i) e[28 + i] = (size >> (8 * i)) & 0xFF;
  }
  static uint8_t Checksum(const char* name11) {
    uint8_t sum = 0;
    for (int i = 0; i < 11; ++i) sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + name11[i]);
    return sum;
  }
  // One long-name piece of 13 ASCII characters (NUL and 0xFFFF padded).
  static void LongPiece(uint8_t* e, uint8_t ordinal, const std::string& text, uint8_t sum) {
    static constexpr int kOffsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
    std::memset(e, 0, 32);
    e[0] = ordinal;
    e[11] = kAttrLongName;
    e[13] = sum;
    for (int i = 0; i < 13; ++i) {
      const uint16_t unit = i < static_cast<int>(text.size()) ? static_cast<uint8_t>(text[i])
                            : i == static_cast<int>(text.size()) ? 0 : 0xFFFF;
      e[kOffsets[i]] = unit & 0xFF, e[kOffsets[i] + 1] = unit >> 8;
    }
  }
  // A folder start: "." of cluster, ".." of parent, then entries from slot 2.
  void FolderStart(uint64_t s, uint32_t cluster, uint32_t parent) {
    Entry(SectorAt(s), ".          ", kAttrFolder, cluster, 0);
    Entry(SectorAt(s) + 32, "..         ", kAttrFolder, parent, 0);
  }
  std::unique_ptr<CProfessionalFatRecovery> Open() {
    test::WriteFileBytes(dir_ / "hand.img", image_);
    auto engine = std::make_unique<CProfessionalFatRecovery>();
    EXPECT_EQ(engine->OpenImage(Utf8ToUtf16((dir_ / "hand.img").string()).c_str(), u'H'), 0);
    EXPECT_EQ(engine->BeginFatDeepScan(nullptr), 0);
    EXPECT_EQ(engine->SeedBootGeometry(), 0);  // no boot sector: nothing
    return engine;
  }
  std::span<const uint8_t> Span(uint64_t s) { return {SectorAt(s), kSector}; }

  test::TempDir dir_;
  std::vector<uint8_t> image_;
};

TEST_F(HandMadeVolume, FilesHeldBackUntilASecondFolderStartFixesTheLayoutArePlaced) {
  FolderStart(10000, 5, 0);
  Entry(SectorAt(10000) + 64, "A       TXT", kAttrArchive, 6, 5000);
  FolderStart(10032, 9, 5);
  Entry(SectorAt(10032) + 64, "B       TXT", kAttrArchive | 0, 0, 0);
  SectorAt(10032)[64] = kDeletedMark;
  auto engine = Open();
  engine->AddFolderStart(Span(10000), 10000);
  EXPECT_TRUE(engine->geometries().empty());
  engine->AddFolderStart(Span(10032), 10032);
  ASSERT_EQ(engine->geometries().size(), 1u);
  EXPECT_EQ(engine->geometries()[0].sectorsPerCluster, 8u);
  EXPECT_EQ(engine->geometries()[0].dataStart, 9976u);
  EXPECT_EQ(engine->GetEntryCount(), 2u);  // A, placed once the layout was known, and !B.TXT
  ASSERT_EQ(engine->FinishFatDeepScan(), 0);
  DeepScan scan;
  ListTree(*engine, nullptr, 0, "", &scan);
  // Neither folder's own entry was seen: both are named by their cluster.
  ASSERT_TRUE(scan.files.count("LostFolder5/A.TXT"));
  EXPECT_EQ(+scan.files["LostFolder5/A.TXT"].deleted, 0u);
  ASSERT_TRUE(scan.files.count("LostFolder5/LostFolder9/!.TXT"));
  EXPECT_EQ(+scan.files["LostFolder5/LostFolder9/!.TXT"].deleted, 1u);
  // Its 5,000 bytes are read from cluster 6 on and through cluster 7,
  // whatever a FAT said.
  const std::vector<uint8_t> data = Recovered(*engine, scan.files["LostFolder5/A.TXT"], dir_.path());
  ASSERT_EQ(data.size(), 5000u);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), image_.begin() + 10008 * kSector));
  // A preview of a text reads into the caller's buffer, as far as it holds.
  std::vector<uint8_t> preview(100);
  uint32_t size = 100;
  ASSERT_EQ(engine->ReadEntryData(&scan.files["LostFolder5/A.TXT"], nullptr, preview.data(), &size,
                                  nullptr, nullptr),
            0);
  EXPECT_EQ(size, 100u);
  EXPECT_TRUE(std::equal(preview.begin(), preview.end(), image_.begin() + 10008 * kSector));
}

// Slots that pass as entries but name a file larger than the disk, or data
// past its end, are chance bytes: they are not listed, the rest of the
// folder is.
TEST_F(HandMadeVolume, FilesThatCannotLieOnTheDiskAreNotListed) {
  FolderStart(10000, 5, 0);
  Entry(SectorAt(10000) + 64, "A       TXT", kAttrArchive, 6, 5000);
  Entry(SectorAt(10000) + 96, "HUGE    TXT", kAttrArchive, 7, 0xFFFFFFF0u);
  Entry(SectorAt(10000) + 128, "FAR     TXT", kAttrArchive, 0x0FFFFFF0u, 100);
  Entry(SectorAt(10000) + 160, "EMPTY   TXT", kAttrArchive, 0, 0);
  FolderStart(10032, 9, 5);
  auto engine = Open();
  engine->AddFolderStart(Span(10000), 10000);
  engine->AddFolderStart(Span(10032), 10032);
  ASSERT_EQ(engine->FinishFatDeepScan(), 0);
  DeepScan scan;
  ListTree(*engine, nullptr, 0, "", &scan);
  EXPECT_TRUE(scan.files.count("LostFolder5/A.TXT"));
  EXPECT_TRUE(scan.files.count("LostFolder5/EMPTY.TXT"));
  EXPECT_FALSE(scan.files.count("LostFolder5/HUGE.TXT"));
  EXPECT_FALSE(scan.files.count("LostFolder5/FAR.TXT"));
}

// A long name cut by the end of a folder start's sector: its short entry
// begins the next sector, handed over after the folder start, or before it
// (then kept pending until the layout places it).
TEST_F(HandMadeVolume, LongNameCutBySectorsEndIsJoinedWhicheverPartComesFirst) {
  const char* shortName = "LONGNA~1TXT";
  const uint8_t sum = Checksum(shortName);
  FolderStart(10000, 5, 0);
  FolderStart(10032, 9, 5);
  for (int slot = 2; slot < 14; ++slot) {
    char name[12];
    std::snprintf(name, sizeof name, "F%02d     TXT", slot);
    Entry(SectorAt(10032) + slot * 32, name, kAttrArchive, 0, 0);
  }
  LongPiece(SectorAt(10032) + 14 * 32, 0x42, "ts.txt", sum);
  LongPiece(SectorAt(10032) + 15 * 32, 0x01, "A name in par", sum);
  Entry(SectorAt(10033), shortName, kAttrArchive, 0, 0);
  ASSERT_TRUE(IsDirectoryStart(SectorAt(10032)));
  ASSERT_EQ(IsFatDirectorySector(SectorAt(10033), kSector), 1);
  for (bool restFirst : {false, true}) {
    SCOPED_TRACE(restFirst ? "rest of the name first" : "rest of the name after");
    auto engine = Open();
    engine->AddFolderStart(Span(10000), 10000);
    if (restFirst) engine->AddFolderSector(Span(10033), 10033);
    engine->AddFolderStart(Span(10032), 10032);
    if (!restFirst) engine->AddFolderSector(Span(10033), 10033);
    ASSERT_EQ(engine->FinishFatDeepScan(), 0);
    DeepScan scan;
    ListTree(*engine, nullptr, 0, "", &scan);
    EXPECT_TRUE(scan.files.count("LostFolder5/LostFolder9/A name in parts.txt"));
    EXPECT_TRUE(scan.files.count("LostFolder5/LostFolder9/F13.TXT"));
    EXPECT_EQ(scan.files.size(), 13u);
  }
}

// A budget far too small for the volume: the scan still ends, keeps what
// fits, and says what it left out.
TEST(FatDeepScan, AMemoryBudgetTooSmallLeavesItemsOutAndSaysSo) {
  PELLMOOR_REQUIRE_DEEP_FIXTURES(dir);
  CProfessionalFatRecovery engine;
  ASSERT_EQ(engine.OpenImage(Utf8ToUtf16((dir / "tree32.img").string()).c_str(), u'F'), 0);
  engine.SetMemoryBudget(16 * 1024);
  ASSERT_EQ(engine.BeginFatDeepScan(nullptr), 0);
  FeedSectors(engine, test::ReadFileBytes(dir / "tree32.img"));  // no boot layout: all waits
  ASSERT_EQ(engine.FinishFatDeepScan(), 0);
  EXPECT_NE(ScanNotesText(engine.memoryNote()).find("memory budget of 0 MiB"), std::string::npos)
      << ScanNotesText(engine.memoryNote());
  EXPECT_GT(engine.GetEntryCount(), 0u);
}

}  // namespace
}  // namespace pellmoor
