// The exFAT quick engine on volumes made by mkfs.exfat and written through
// exfat-fuse, and on the Debian sample: every deleted file is listed under its
// folder with its name, size and times, and recovered byte for byte (a
// fragmented file whose chain the deletion freed, a file with no FAT chain,
// one whose valid data length lies below its size); the deep scan reads only
// the free clusters and lists each file once.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "engine/engine_status.h"
#include "fs/exfat/fast_exfat_recovery.h"
#include "platform/codepage.h"
#include "platform/os_file.h"
#include "recovery/engine_factory.h"
#include "tests/fs/exfat/exfat_fixture.h"

namespace pellmoor {
namespace {

namespace fs = std::filesystem;

const fs::path kOriginals = "/usr/share/forensics-samples/original-files";

// Every file below a folder by its path relative to it.
std::set<std::string> FilesBelow(const fs::path& dir) {
  std::set<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) files.insert(fs::relative(e.path(), dir).string());
  return files;
}

class ExfatFixtureEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    const test::ExfatFixture& fixture = test::ExfatFixtureVolumes();
    if (!fixture.ready) GTEST_SKIP() << fixture.skipReason;
    image_ = fixture.dir / "exfat.img";
    expected_ = fixture.dir / "exfat-expected";
    AreaProbe probe;
    engine_ = CreateEngineForImage(Utf8ToUtf16(image_.string()), 0, kScanQuick, &probe);
    ASSERT_NE(engine_, nullptr);
    EXPECT_EQ(probe.kind, FileSystemKind::kExfat);
    ASSERT_EQ(engine_->Scan(nullptr), 0);
    tree_ = test::ListTree(*engine_);
  }

  fs::path image_, expected_;
  std::unique_ptr<IFileRecoveryParse> engine_;
  std::map<std::string, test::ListedEntry> tree_;
  test::TempDir out_;
};

TEST_F(ExfatFixtureEngine, EveryDeletedFileComesBackByteExactUnderItsPath) {
  int checked = 0;
  for (const std::string& path : FilesBelow(expected_)) {
    const auto it = tree_.find(path);
    if (path == "fake.jpg") {
      // Random bytes named .jpg contradict their extension and are not shown.
      EXPECT_EQ(it, tree_.end());
      continue;
    }
    ASSERT_NE(it, tree_.end()) << path << " is not listed";
    const FileEntryRecord& entry = it->second.record;
    EXPECT_TRUE(entry.deleted != 0) << path;
    EXPECT_EQ(+entry.size, fs::file_size(expected_ / path)) << path;
    // exfat-fuse wrote every stamp on the stopped clock of the fixture script.
    EXPECT_EQ(+entry.modified, UnixToFileTime(1577880000, 0)) << path;
    EXPECT_EQ(+entry.created, UnixToFileTime(1577880000, 0)) << path;
    const fs::path target = out_.path() / path;
    fs::create_directories(target.parent_path());
    ASSERT_EQ(engine_->Recover(&entry, Utf8ToUtf16(target.string()).c_str(), 0), 0) << path;
    EXPECT_TRUE(test::SameBytes(target, expected_ / path)) << path << " differs";
    ++checked;
  }
  EXPECT_EQ(checked, 11);
  // The deleted folder is listed as deleted; live files are not listed.
  ASSERT_TRUE(tree_.count("tree/"));
  EXPECT_TRUE(tree_.at("tree/").record.deleted != 0);
  ASSERT_TRUE(tree_.count("a/b/c/"));
  EXPECT_FALSE(tree_.at("a/b/c/").record.deleted != 0);
  for (const char* live : {"live.txt", "a/b/c/keep.txt", "interleaved.bin"})
    EXPECT_EQ(tree_.count(live), 0u) << live;
}

TEST_F(ExfatFixtureEngine, FreeRangesCoverDeletedDataAndNoLiveCluster) {
  ASSERT_EQ(engine_->LoadAllocationBitmap(), 0);
  auto* exfat = dynamic_cast<CFastExfatRecovery*>(engine_.get());
  ASSERT_NE(exfat, nullptr);
  const ExfatBootParams& p = exfat->params();
  std::vector<std::pair<uint64_t, uint64_t>> ranges;
  uint64_t at = 0;
  for (int guard = 0; guard < 100000; ++guard) {
    uint64_t sector = at, count = 0;
    ASSERT_EQ(engine_->NextFreeRange(&sector, &count), kFreeRangeAnswered);
    if (count == 0) break;
    ASSERT_GE(sector, at);
    ASSERT_GE(sector, p.clusterHeapOffset) << "the boot region and FAT are never free";
    ranges.push_back({sector, count});
    at = sector + count;
  }
  ASSERT_FALSE(ranges.empty());
  auto inFree = [&](uint64_t sector) {
    for (auto [start, count] : ranges)
      if (sector >= start && sector < start + count) return true;
    return false;
  };
  const FileEntryRecord& deleted = tree_.at("d1/depth1.bin").record;
  EXPECT_TRUE(inFree(p.ClusterSector(deleted.entryKey)));
  // The root folder's first cluster is in use.
  EXPECT_FALSE(inFree(p.ClusterSector(p.rootCluster)));
}

TEST(ExfatForensicsSample, QuickAndDeepRecoverTheDeletedFilesByName) {
  test::TempDir dir;
  const fs::path disk = test::ForensicsSample("exfat", dir.path());
  if (disk.empty() || !fs::exists(kOriginals)) GTEST_SKIP() << "forensics-samples-exfat is not installed";
  for (const char* mode : {"", " --deep"}) {
    SCOPED_TRACE(mode);
    const fs::path out = dir.path() / (std::string("out") + mode);
    std::string output;
    ASSERT_EQ(test::RunCommand("'" + test::CliPath().string() + "' recover '" + disk.string() +
                                   "' --partition 1 --tree --out '" + out.string() + "'" + mode +
                                   " 2>&1",
                               &output),
              0)
        << output;
    int exact = 0, listed = 0;
    for (const char* folder : {"audio2", "movie2", "pic2", "text2"}) {
      for (const auto& original : fs::directory_iterator(kOriginals / folder)) {
        const fs::path got = out / folder / original.path().filename();
        ASSERT_TRUE(fs::exists(got)) << got;
        ++listed;
        // pic2/d-debian.png differs from the copy written to the image in a few metadata bytes.
        if (original.path().filename() == "d-debian.png") continue;
        EXPECT_TRUE(test::SameBytes(got, original.path())) << got;
        ++exact;
      }
    }
    EXPECT_EQ(listed, 18);
    EXPECT_EQ(exact, 17);
    // Each file is written once: no carved copy of a listed file (the .odt is a ZIP inside).
    std::size_t written = 0;
    for (const auto& entry : fs::recursive_directory_iterator(out)) written += entry.is_regular_file();
    EXPECT_EQ(written, 18u);
  }
  // The deep listing names each deleted file once: no carved copy beside it.
  std::string json;
  ASSERT_EQ(test::RunCommand("'" + test::CliPath().string() + "' scan '" + disk.string() +
                                 "' --partition 1 --deep --json 2>/dev/null",
                             &json),
            0);
  for (const char* name : {"movie-hello.mp4", "deleted.mp3", "IMG_20200608_111614.jpg"}) {
    std::size_t count = 0;
    for (std::size_t at = json.find(name); at != std::string::npos; at = json.find(name, at + 1)) ++count;
    EXPECT_EQ(count, 1u) << name;
  }
  EXPECT_EQ(json.find("\"15216.mp4\""), std::string::npos);
}

}  // namespace
}  // namespace pellmoor
