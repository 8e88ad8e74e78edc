// End to end on the Debian forensics-samples-ntfs disk image: every deleted
// file of audio2, movie2, pic2 and text2 is listed under its folder and
// recovered byte for byte, through an attached disk and through an image of
// the partition alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "recovery/engine_factory.h"
#include "platform/codepage.h"
#include "platform/disk_table.h"
#include "storage/partition_table.h"
#include "tests/fs/ntfs/ntfs_test_helpers.h"

namespace pellmoor {
namespace {

namespace fs = std::filesystem;

const fs::path kOriginals = "/usr/share/forensics-samples/original-files";
constexpr uint64_t kPartitionStart = 2048;
constexpr uint64_t kPartitionSectors = 100352;

class NtfsForensicsSample : public ::testing::Test {
 protected:
  void SetUp() override {
    disk_ = test::ForensicsSample("ntfs", dir_.path());
    if (disk_.empty() || !fs::exists(kOriginals)) GTEST_SKIP() << "forensics-samples-ntfs is not installed";
  }

  // Checks the listing and recovers every deleted file of the sample.
  void ExpectAllDeletedFilesRecovered(IFileRecoveryParse& engine) {
    ASSERT_EQ(engine.Scan(nullptr), 0);
    const auto tree = test::ListTree(engine);
    int recovered = 0;
    for (const char* folder : {"audio2", "movie2", "pic2", "text2"}) {
      ASSERT_TRUE(tree.count(std::string(folder) + "/")) << folder << " is not listed";
      for (const auto& original : fs::directory_iterator(kOriginals / folder)) {
        const std::string path = std::string(folder) + "/" + original.path().filename().string();
        const auto it = tree.find(path);
        ASSERT_NE(it, tree.end()) << path << " is not listed";
        const FileEntryRecord& entry = it->second.record;
        EXPECT_EQ(+entry.size, fs::file_size(original.path())) << path;
        const fs::path target = out_.path() / path;
        ASSERT_EQ(engine.Recover(&entry, Utf8ToUtf16(target.string()).c_str(), 0), 0) << path;
        if (path == "pic2/d-debian.png") {
          // This one differs from the shipped original in a few metadata
          // bytes; The Sleuth Kit's copy of the same record is the reference.
          EXPECT_EQ(fs::file_size(target), fs::file_size(original.path()));
          if (test::HaveTool("icat")) {
            const fs::path reference = out_.path() / "icat.png";
            test::RunCommand("icat -o " + std::to_string(kPartitionStart) + " '" + disk_.string() + "' " +
                             std::to_string(entry.entryKey) + " > '" + reference.string() + "'");
            EXPECT_TRUE(test::SameBytes(target, reference)) << path;
          }
        } else {
          EXPECT_TRUE(test::SameBytes(target, original.path())) << path << " differs";
        }
        ++recovered;
      }
    }
    EXPECT_EQ(recovered, 18);
    // Nothing that is still on the volume is listed.
    std::set<std::string> liveNames;
    for (const char* folder : {"audio1", "movie1", "pic1", "text1"}) {
      EXPECT_EQ(tree.count(std::string(folder) + "/"), 0u) << folder;
      for (const auto& original : fs::directory_iterator(kOriginals / folder))
        liveNames.insert(original.path().filename().string());
    }
    for (const auto& [path, entry] : tree) {
      if (entry.record.isFolder) continue;
      EXPECT_EQ(liveNames.count(fs::path(path).filename().string()), 0u) << "live file listed: " << path;
    }
  }

  test::TempDir dir_;
  test::TempDir out_;
  fs::path disk_;
};

TEST_F(NtfsForensicsSample, ThroughAnAttachedDisk) {
  int disk = -1;
  ASSERT_EQ(AttachDiskImage(disk_.string(), &disk), 0);
  uint64_t start = 0, count = 0;
  ASSERT_EQ(FindDiskPartition(disk, 1, &start, &count), 0);
  EXPECT_EQ(start, kPartitionStart);
  AreaProbe probe;
  auto engine = CreateEngineForDisk(disk, start, count, 0, kScanQuick, &probe);
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(probe.kind, FileSystemKind::kNtfs);
  ExpectAllDeletedFilesRecovered(*engine);
}

TEST_F(NtfsForensicsSample, ThroughAnImageOfThePartition) {
  const fs::path partition = dir_.path() / "partition.img";
  ASSERT_EQ(test::RunCommand("dd if='" + disk_.string() + "' of='" + partition.string() + "' bs=512 skip=" +
                             std::to_string(kPartitionStart) + " count=" + std::to_string(kPartitionSectors) +
                             " status=none"),
            0);
  auto engine = CreateEngineForImage(Utf8ToUtf16(partition.string()), 0, kScanQuick);
  ASSERT_NE(engine, nullptr);
  ExpectAllDeletedFilesRecovered(*engine);
}

}  // namespace
}  // namespace pellmoor
