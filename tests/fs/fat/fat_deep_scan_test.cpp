// The FAT deep engine on volumes made by mkfs.vfat and mtools: folders
// removed with mdeltree after they grew past one cluster, volumes reformatted
// over their old contents, the FAT12/16 root areas. The sectors are handed
// over as the deep-scan coordinator hands them: folder starts to
// AddFolderStart, other directory sectors to AddFolderSector.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <set>

#include "engine/fat_dir_rules.h"
#include "fat_fixtures.h"
#include "fs/fat/fat_geometry.h"
#include "fs/fat/professional_fat_recovery.h"
#include "platform/codepage.h"
#include "signatures/signature_catalogue.h"

namespace pellmoor {
namespace {

namespace fs = std::filesystem;

std::string NameOf(const FileEntryRecord& r) { return std::string(r.name, strnlen(r.name, 260)); }

#define PELLMOOR_REQUIRE_DEEP_FIXTURES(dir)                                  \
  const fs::path dir = ::pellmoor::test::FatDeepFixtures();                 \
  if (dir.empty()) GTEST_SKIP() << "mkfs.vfat, mtools or perl not available"

// Every sector of the image, in order, as the coordinator dispatches them.
void FeedSectors(CProfessionalFatRecovery& engine, const std::vector<uint8_t>& image) {
  constexpr std::size_t kSector = 512;
  for (std::size_t at = 0; at + kSector <= image.size(); at += kSector) {
    const uint8_t* s = image.data() + at;
    if (IsDirectoryStart(s))
      engine.AddFolderStart({s, kSector}, at / kSector);
    else if (IsFatDirectorySector(s, kSector))
      engine.AddFolderSector({s, kSector}, at / kSector);
  }
}

struct DeepScan {
  std::unique_ptr<CProfessionalFatRecovery> engine;
  std::map<std::string, FileEntryRecord> files;    // "folder/folder/name"
  std::map<std::string, FileEntryRecord> folders;  // "folder/folder"
};

void ListTree(CProfessionalFatRecovery& engine, const FileEntryRecord* folder, int depth,
              const std::string& path, DeepScan* out) {
  std::vector<FileEntryRecord> children;
  ASSERT_EQ(engine.ListFolder(folder, depth, &children), 0);
  for (const FileEntryRecord& child : children) {
    const std::string childPath = path + NameOf(child);
    if (child.isFolder) {
      out->folders[childPath] = child;
      if (depth < 16) ListTree(engine, &child, depth + 1, childPath + "/", out);
    } else {
      out->files[childPath] = child;
    }
  }
}

DeepScan ScanDeep(const fs::path& image, bool seedBoot = true) {
  DeepScan scan;
  scan.engine = std::make_unique<CProfessionalFatRecovery>();
  EXPECT_EQ(scan.engine->OpenImage(Utf8ToUtf16(image.string()).c_str(), u'F'), 0);
  EXPECT_EQ(scan.engine->BeginFatDeepScan(nullptr), 0);
  if (seedBoot) EXPECT_EQ(scan.engine->SeedBootGeometry(), 0);
  FeedSectors(*scan.engine, test::ReadFileBytes(image));
  EXPECT_EQ(scan.engine->FinishFatDeepScan(), 0);
  ListTree(*scan.engine, nullptr, 0, "", &scan);
  return scan;
}

std::vector<uint8_t> Recovered(CProfessionalFatRecovery& engine, const FileEntryRecord& file,
                               const fs::path& scratch) {
  const fs::path out = scratch / "out.bin";
  EXPECT_EQ(engine.Recover(&file, Utf8ToUtf16(out.string()).c_str(), 0), 0) << NameOf(file);
  return test::ReadFileBytes(out);
}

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
    EXPECT_EQ(scan.folders[folder].deleted, 1u) << folder;
    for (const auto& [relative, original] : OriginalsBelow(dir / "tree" / folder)) {
      const std::string path = folder + "/" + relative;
      ASSERT_TRUE(scan.files.count(path)) << path;
      const FileEntryRecord& found = scan.files[path];
      EXPECT_EQ(found.deleted, 1u) << path;
      EXPECT_EQ(found.sourceKind, kSourceFatDeep);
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
  EXPECT_EQ(scan.files[live].deleted, 0u);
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
        EXPECT_EQ(scan.files[name].deleted, i == 2 || i == 5 ? 1u : 0u);
        EXPECT_EQ(Recovered(*scan.engine, scan.files[name], scratch.path()),
                  test::ReadFileBytes(dir / "root" / name));
      }
      EXPECT_TRUE(scan.files.count("Project folder 001/Report number 02 of folder 001.txt"));
      EXPECT_TRUE(scan.files.count(
          "Project folder 000/Sub folder of 000/Inner note 4 of 000.txt"));
    }
  }
}

}  // namespace
}  // namespace pellmoor
