// The folder rebuild names a folder from its entry set wherever the set lies
// in the directory that holds it: at a sector's first or last slot, across
// two sectors of a cluster, across two clusters, with the short entry alone
// at the start of the next sector. Volumes made by mkfs.vfat and mtools, then
// made anew over the old contents, with the folder deleted first or not.

#include <gtest/gtest.h>

#include <string>

#include "fat_deep_feed.h"
#include "fat_fixtures.h"

namespace pellmoor {
namespace {

TEST(FatDeepPlacement, AFolderKeepsItsNameWhereverItsEntrySetLies) {
  const fs::path dir = test::FatPlacementFixtures();
  if (dir.empty()) GTEST_SKIP() << "mkfs.vfat, mtools or perl not available";
  const std::vector<uint8_t> report = test::ReadFileBytes(dir / "originals/Report.txt");
  test::TempDir scratch;
  for (const char* holder : {"root32", "sub16"}) {
    for (int slot : {5, 13, 14, 15, 16, 29, 30, 31, 32}) {
      for (const char* state : {"live", "deleted"}) {
        const std::string image =
            std::string(holder) + "-" + std::to_string(slot) + "-" + state + ".img";
        SCOPED_TRACE(image);
        DeepScan scan = ScanDeep(dir / image);
        // The FAT32 root sits where the rebuild finds it, so its folders are
        // at the top; the FAT16 folder that holds the set lost its own entry
        // with the old root area.
        std::string prefix;
        if (std::string(holder) == "sub16") {
          for (const auto& [path, record] : scan.folders)
            if (path.find('/') == std::string::npos && scan.folders.count(path + "/F001"))
              prefix = path + "/";
          ASSERT_FALSE(prefix.empty()) << "no folder holds F001";
        }
        const std::string folder = prefix + "Project folder 005";
        ASSERT_TRUE(scan.folders.count(folder)) << [&] {
          std::string listed;
          for (const auto& [path, record] : scan.folders) listed += path + "\n";
          return listed;
        }();
        EXPECT_EQ(+scan.folders[folder].deleted, std::string(state) == "deleted" ? 1u : 0u);
        const std::string file = folder + "/Report.txt";
        ASSERT_TRUE(scan.files.count(file)) << file;
        EXPECT_EQ(Recovered(*scan.engine, scan.files[file], scratch.path()), report);
        EXPECT_TRUE(scan.files.count(prefix + "F001/Keep note.txt"));
      }
    }
  }
}

}  // namespace
}  // namespace pellmoor
