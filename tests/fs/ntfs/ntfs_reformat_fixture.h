#pragma once
// The volumes of scripts/make-fixtures.sh mode ntfs-reformat, made once per
// test program: an old NTFS volume made anew by mkfs.ntfs -Q in four
// variants, the old files, and per variant which old records are intact.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "ntfs_test_helpers.h"
#include "support/test_support.h"

namespace pellmoor::test {

inline const char* const kReformatVariants[] = {"plain", "grown", "folder", "clusters"};

struct NtfsReformatFixture {
  bool ready = false;
  std::string skipReason;
  std::filesystem::path dir;
  std::filesystem::path originals;  // the old files under their old paths
  std::filesystem::path Image(const std::string& variant) const {
    return dir / ("reformat-" + variant + ".img");
  }
};

inline const NtfsReformatFixture& NtfsReformatVolumes() {
  static TempDir dir;
  static const NtfsReformatFixture fixture = [] {
    NtfsReformatFixture f;
    f.ready = MakeNtfsFixtures("ntfs-reformat", dir.path(), &f.skipReason);
    f.dir = dir.path();
    f.originals = dir / "reformat-originals";
    return f;
  }();
  return fixture;
}

// One row of VARIANT.intact or VARIANT.lost: an old record and its old path
// (folders end in "/").
struct OldRecord {
  uint32_t number = 0;
  std::string path;
};

inline std::vector<OldRecord> ReadOldRecords(const std::filesystem::path& list) {
  std::vector<OldRecord> rows;
  std::ifstream in(list);
  std::string line;
  while (std::getline(in, line)) {
    const auto tab = line.find('\t');
    if (tab == std::string::npos) continue;
    rows.push_back({static_cast<uint32_t>(std::stoul(line.substr(0, tab))), line.substr(tab + 1)});
  }
  return rows;
}

// Where a deep scan lists an old file: under its old path, or, when one of
// its folders lost its record, below "LostFolder<n>" of the deepest such one.
inline std::string ExpectedListedPath(const std::string& oldPath,
                                      const std::vector<OldRecord>& lostRecords) {
  std::map<std::string, uint32_t> lostFolders;
  for (const OldRecord& row : lostRecords)
    if (!row.path.empty() && row.path.back() == '/') lostFolders[row.path] = row.number;
  std::string listed = oldPath;
  for (std::size_t slash = oldPath.find('/'); slash != std::string::npos;
       slash = oldPath.find('/', slash + 1)) {
    const auto lost = lostFolders.find(oldPath.substr(0, slash + 1));
    if (lost != lostFolders.end())
      listed = "LostFolder" + std::to_string(lost->second) + "/" + oldPath.substr(slash + 1);
  }
  return listed;
}

}  // namespace pellmoor::test
