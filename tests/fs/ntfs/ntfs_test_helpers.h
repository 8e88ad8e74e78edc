#pragma once
// Shared pieces of the NTFS engine tests: the fixture volume built once per
// test program by scripts/make-fixtures.sh, and the scanned tree as paths.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/file_entry_record.h"
#include "engine/recovery_engine.h"
#include "support/test_support.h"

namespace pellmoor::test {

// Scan logs and previews of the test program go to a temporary
// application-data folder, set before the scan history is first used.
inline const TempDir& NtfsTestAppData() {
  static TempDir dir;
  return dir;
}
inline const bool kNtfsAppDataSet = [] {
  if (!std::getenv("XDG_DATA_HOME") ||
      std::string(std::getenv("XDG_DATA_HOME")).find("pellmoor-test") == std::string::npos)
    ::setenv("XDG_DATA_HOME", NtfsTestAppData().path().c_str(), 1);
  return true;
}();

struct NtfsFixture {
  bool ready = false;
  std::string skipReason;
  std::filesystem::path image;
  std::filesystem::path expected;  // every deleted file under its volume path
};

// Runs make-fixtures.sh for a mode into dir. True when made; otherwise the
// reason to skip (status 77: a tool or FUSE is missing) or, for any other
// failure, the reason of a failed test.
inline bool MakeNtfsFixtures(const std::string& mode, const std::filesystem::path& dir, std::string* skipReason) {
  std::string output;
  const int status = RunCommand("'" + (SourceDir() / "scripts/make-fixtures.sh").string() + "' " + mode + " '" +
                                    dir.string() + "' 2>&1",
                                &output);
  if (status == 0) return true;
  if (status == 77) {
    *skipReason = output;
  } else {
    *skipReason = "make-fixtures.sh failed: " + output;
    ADD_FAILURE() << *skipReason;
  }
  return false;
}

// Built on first use; skipped with the script's reason when mkfs.ntfs,
// ntfs-3g or FUSE are missing.
inline const NtfsFixture& NtfsFixtureVolume() {
  static TempDir dir;
  static const NtfsFixture fixture = [] {
    NtfsFixture f;
    f.ready = MakeNtfsFixtures("ntfs", dir.path(), &f.skipReason);
    f.image = dir / "ntfs.img";
    f.expected = dir / "ntfs-expected";
    return f;
  }();
  return fixture;
}

struct ListedEntry {
  FileEntryRecord record;
  int depth = 0;  // the folder depth its children are listed under (folders)
};

// Every entry reachable from the root, by path ("a/b/c/name"); folders end in "/".
inline std::map<std::string, ListedEntry> ListTree(IFileRecoveryParse& engine) {
  std::map<std::string, ListedEntry> tree;
  struct Pending {
    std::string prefix;
    FileEntryRecord folder;
    int depth;
  };
  std::vector<FileEntryRecord> root;
  EXPECT_EQ(engine.ListFolder(nullptr, 0, &root), 0);
  std::vector<Pending> queue;
  auto add = [&](const std::string& prefix, const std::vector<FileEntryRecord>& children, int depth) {
    for (const FileEntryRecord& child : children) {
      const std::string path = prefix + child.name + (child.isFolder ? "/" : "");
      tree[path] = {child, depth};
      if (child.isFolder && depth < 64) queue.push_back({path, child, depth});
    }
  };
  add("", root, 1);
  while (!queue.empty()) {
    Pending p = queue.back();
    queue.pop_back();
    std::vector<FileEntryRecord> children;
    EXPECT_EQ(engine.ListFolder(&p.folder, p.depth, &children), 0) << p.prefix;
    add(p.prefix, children, p.depth + 1);
  }
  return tree;
}

inline bool SameBytes(const std::filesystem::path& a, const std::filesystem::path& b) {
  return std::filesystem::exists(a) && std::filesystem::exists(b) && ReadFileBytes(a) == ReadFileBytes(b);
}

}  // namespace pellmoor::test
