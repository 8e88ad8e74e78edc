/*
 * ScanDeep opens an image, begins the deep scan, seeds the layout from the boot sector unless told
 * not to, and hands every sector to FeedSectors. It then finishes the scan and walks the rebuilt
 * tree from the root with ListTree into path-keyed maps. Recovered writes one listed file to a
 * scratch file and reads its bytes back.
 */
#pragma once
// The FAT deep engine fed as the deep-scan coordinator feeds it, and its
// rebuilt tree read back as paths: what the deep-scan tests share.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/fat_dir_rules.h"
#include "fs/fat/professional_fat_recovery.h"
#include "platform/codepage.h"
#include "signatures/signature_catalogue.h"
#include "support/test_support.h"
#include "fat_fixtures.h"

namespace pellmoor {

namespace fs = std::filesystem;

// Skips the calling test when the deep fixtures could not be built.
#define PELLMOOR_REQUIRE_DEEP_FIXTURES(dir)                                  \
  const fs::path dir = ::pellmoor::test::FatDeepFixtures();                 \
  if (dir.empty()) GTEST_SKIP() << "mkfs.vfat, mtools or perl not available"

inline std::string NameOf(const FileEntryRecord& r) {
  // Stops at 260 bytes when the name has no terminating NUL.
  return std::string(r.name, strnlen(r.name, 260));
}

// Every sector of the image, in order, as the coordinator dispatches them.
inline void FeedSectors(CProfessionalFatRecovery& engine, const std::vector<uint8_t>& image) {
  constexpr std::size_t kSector = 512;
  // A trailing part sector is never fed: a 1300-byte image gives sectors 0 and 1 only, since 1024
  // + 512 > 1300.
  for (std::size_t at = 0; at + kSector <= image.size(); at += kSector) {
    const uint8_t* s = image.data() + at;
    // A folder start is tested first; a sector that is neither kind is not handed over.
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

inline void ListTree(CProfessionalFatRecovery& engine, const FileEntryRecord* folder, int depth,
                     const std::string& path, DeepScan* out) {
  std::vector<FileEntryRecord> children;
  // On failure the assertion ends only this call, so the caller's maps stay partial.
  ASSERT_EQ(engine.ListFolder(folder, depth, &children), 0);
  for (const FileEntryRecord& child : children) {
    const std::string childPath = path + NameOf(child);
    if (child.isFolder) {
      out->folders[childPath] = child;
      // Folders below depth 16 are recorded but not opened; a repeated path overwrites the earlier
      // record.
      if (depth < 16) ListTree(engine, &child, depth + 1, childPath + "/", out);
    } else {
      out->files[childPath] = child;
    }
  }
}

inline DeepScan ScanDeep(const fs::path& image, bool seedBoot = true) {
  DeepScan scan;
  scan.engine = std::make_unique<CProfessionalFatRecovery>();
  EXPECT_EQ(scan.engine->OpenImage(Utf8ToUtf16(image.string()).c_str(), u'F'), 0);
  EXPECT_EQ(scan.engine->BeginFatDeepScan(nullptr), 0);
  // Without seeding, the layout must come from two agreeing folder starts.
  if (seedBoot) {
    EXPECT_EQ(scan.engine->SeedBootGeometry(), 0);
  }
  FeedSectors(*scan.engine, test::ReadFileBytes(image));
  EXPECT_EQ(scan.engine->FinishFatDeepScan(), 0);
  ListTree(*scan.engine, nullptr, 0, "", &scan);
  return scan;
}

inline std::vector<uint8_t> Recovered(CProfessionalFatRecovery& engine, const FileEntryRecord& file,
                               const fs::path& scratch) {
  // Every call writes over the same out.bin.
  const fs::path out = scratch / "out.bin";
  EXPECT_EQ(engine.Recover(&file, Utf8ToUtf16(out.string()).c_str(), 0), 0) << NameOf(file);
  return test::ReadFileBytes(out);
}

}  // namespace pellmoor
