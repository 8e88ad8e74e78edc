// The NTFS deep engine on records built in memory: where it places records
// found anywhere, how it climbs and ends parent chains that are damaged or
// hostile, what it answers for records that contradict themselves, and how
// it keeps to its memory budget.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fs/ntfs/professional_ntfs_recovery.h"
#include "platform/codepage.h"
#include "tests/fs/ntfs/deep_ntfs_feed.h"
#include "tests/fs/ntfs/ntfs_memory_volume.h"
#include "tests/fs/ntfs/ntfs_test_helpers.h"

namespace pellmoor {
namespace {

namespace fs = std::filesystem;
using test::InMemoryVolume;

constexpr uint16_t kDeletedFolder = kRecordDirectory;
constexpr uint16_t kDeletedFile = 0;
constexpr uint16_t kLiveFile = kRecordInUse;
constexpr uint16_t kLiveFolder = kRecordInUse | kRecordDirectory;

TEST(NtfsDeepDefaults, ClusterSizeAssumedFromTheAreaSize) {
  constexpr uint64_t kMiB = 2048;  // sectors of 512 bytes
  const struct {
    uint32_t sectorSize;
    uint64_t sectors;
    uint32_t expected;
  } cases[] = {
      {512, 7 * kMiB, 8},        {512, 7 * kMiB + 1, 1},      {512, 300 * kMiB, 1},
      {512, 512 * kMiB, 1},      {512, 512 * kMiB + 1, 2},    {512, 1024 * kMiB, 2},
      {512, 2048 * kMiB, 4},     {512, 2048 * kMiB + 1, 8},   {512, 0, 8},
      {4096, 7 * kMiB, 8},       {4096, 50 * kMiB / 8, 8},    {4096, 800 * kMiB / 8, 1},
      {4096, 5000 * kMiB / 8, 2},    {512, UINT64_MAX / 512, 8},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DefaultSectorsPerCluster(c.sectorSize, c.sectors), c.expected)
        << c.sectorSize << " x " << c.sectors;
}

class NtfsDeepEngine : public ::testing::Test {
 protected:
  void Open() {
    path_ = image_.Materialise();
    ASSERT_FALSE(path_.empty());
    ASSERT_EQ(engine_.OpenImage(Utf8ToUtf16(path_).c_str(), 0), 0);
    ASSERT_EQ(engine_.BeginNtfsDeepScan(nullptr), 0);
  }
  void ScanAll() {
    Open();
    test::FeedImage(engine_, path_);
    EXPECT_EQ(engine_.FinishNtfsDeepScan(), 0);
    tree_ = test::ListTree(engine_);
  }
  const test::ListedEntry* Find(const std::string& path) const {
    auto it = tree_.find(path);
    return it == tree_.end() ? nullptr : &it->second;
  }
  // A copy of record n as the coordinator would hand it over.
  std::vector<uint8_t> RecordBytes(int n, uint16_t flags = kDeletedFile) {
    uint8_t* r = image_.Record(n, 0, flags);
    return {r, r + 1024};
  }
  // A file record n whose data is one non-resident run of `clusters` clusters
  // at `firstCluster`, allocated as clusters x clusterBytes.
  void AddNonResidentFile(int n, uint32_t parent, const std::u16string& name, uint8_t clusters,
                          uint8_t firstCluster, uint32_t clusterBytes, uint16_t flags = kDeletedFile) {
    uint8_t* r = image_.Record(n, 0, flags);
    uint32_t at = image_.AddFileName(r, 0, parent, name);
    uint8_t* data = image_.Attribute(r, at, kAttrData, 72, true);
    InMemoryVolume::Put(data + 32, 64, 2);
    InMemoryVolume::Put(data + 40, static_cast<uint64_t>(clusters) * clusterBytes, 8);
    InMemoryVolume::Put(data + 48, static_cast<uint64_t>(clusters) * clusterBytes, 8);
    const uint8_t run[] = {0x11, clusters, firstCluster, 0};
    std::memcpy(data + 64, run, sizeof(run));
    image_.End(r, at + 72);
  }
  // Record 0 named $MFT whose data is one run of 16 clusters at mftCluster.
  std::vector<uint8_t> MftRecord(uint8_t mftCluster, uint32_t clusterBytes) {
    uint8_t* r = image_.Record(31);
    std::memset(r, 0, 1024);
    image_.Record(31);
    InMemoryVolume::Put(r + 44, 0, 4);
    uint32_t at = image_.AddFileName(r, 0, 5, u"$MFT");
    uint8_t* data = image_.Attribute(r, at, kAttrData, 72, true);
    InMemoryVolume::Put(data + 32, 64, 2);
    InMemoryVolume::Put(data + 40, 16ull * clusterBytes, 8);
    InMemoryVolume::Put(data + 48, 16ull * clusterBytes, 8);
    const uint8_t run[] = {0x11, 16, mftCluster, 0};
    std::memcpy(data + 64, run, sizeof(run));
    image_.End(r, at + 72);
    std::vector<uint8_t> bytes(r, r + 1024);
    std::memset(r, 0, 1024);
    return bytes;
  }

  InMemoryVolume image_;
  std::string path_;
  CProfessionalNtfsRecovery engine_;
  std::map<std::string, test::ListedEntry> tree_;
};

// Loops, a file that is its own parent, a parent that holds no record and
// one far past the disk: every climb ends, every file is listed once.
TEST_F(NtfsDeepEngine, DamagedAndLoopingParentChainsEndAndKeepTheirFiles) {
  image_.AddEntry(16, kDeletedFolder, 5, u"kept");
  image_.AddEntry(17, kDeletedFile, 16, u"inside.txt", "inside");
  image_.AddEntry(22, kDeletedFile, 23, u"looped.txt", "loop");
  image_.AddEntry(23, kDeletedFolder, 24, u"L1");
  image_.AddEntry(24, kDeletedFolder, 23, u"L2");
  image_.AddEntry(25, kDeletedFile, 25, u"self.txt", "self");
  image_.AddEntry(26, kDeletedFile, 30, u"orphan.txt", "orphan");
  image_.AddEntry(27, kDeletedFile, 4000000, u"far.txt", "far");
  ScanAll();
  EXPECT_NE(Find("kept/inside.txt"), nullptr);
  EXPECT_NE(Find("LostFolder30/orphan.txt"), nullptr);
  EXPECT_NE(Find("LostFolder4000000/far.txt"), nullptr);
  // A file record in a folder's place: a lost folder holding the file.
  EXPECT_NE(Find("LostFolder25/self.txt"), nullptr);
  // Five files, the folders 16, 23 and 24, and the lost 25, 30 and 4000000.
  EXPECT_EQ(engine_.GetEntryCount(), 11u);
  std::vector<FileEntryRecord> listed;
  engine_.ListByType(u"*.txt", &listed);
  EXPECT_EQ(listed.size(), 5u) << "a file in a folder loop is still listed by type";
}

// In-use and deleted files are both kept and say which they are; folders
// come only from the folder pass (directory records handed over in the
// files pass are ignored), a root file sits at depth 0 under the root.
TEST_F(NtfsDeepEngine, LiveAndDeletedFilesAreStoredAndFoldersComeFromTheirParents) {
  image_.AddEntry(16, kLiveFolder, 5, u"docs");
  image_.AddEntry(17, kLiveFile, 16, u"live.txt", "live");
  image_.AddEntry(18, kDeletedFile, 16, u"gone.txt", "gone");
  image_.AddEntry(19, kDeletedFile, 5, u"root.txt", "root");
  Open();
  std::vector<uint8_t> folder = RecordBytes(16, kLiveFolder);
  EXPECT_EQ(engine_.ProcessFoundRecord(folder.data(), folder.size(), 8 + 32, kDeepPassFiles, 0), 0);
  EXPECT_EQ(engine_.GetEntryCount(), 0u) << "a directory record in the files pass";
  test::FeedImage(engine_, path_);
  EXPECT_EQ(engine_.FinishNtfsDeepScan(), 0);
  tree_ = test::ListTree(engine_);
  ASSERT_NE(Find("docs/live.txt"), nullptr);
  ASSERT_NE(Find("docs/gone.txt"), nullptr);
  ASSERT_NE(Find("root.txt"), nullptr);
  EXPECT_EQ(+Find("docs/live.txt")->record.deleted, 0u);
  EXPECT_EQ(+Find("docs/gone.txt")->record.deleted, 1u);
  EXPECT_EQ(+Find("docs/")->record.isFolder, 1u);
  EXPECT_EQ(+Find("docs/")->record.sourceKind, kSourceNtfsDeep);
  EXPECT_EQ(+Find("root.txt")->record.metaSector, 8u + 2 * 19);
  std::vector<FileEntryRecord> root;
  ASSERT_EQ(engine_.store()->ListChildren(MakeFolderKey(kRootFolderRecord, 0), &root), 0);
  EXPECT_EQ(root.size(), 2u);
}

TEST_F(NtfsDeepEngine, RecordsThatContradictThemselvesAreRefused) {
  image_.AddEntry(20, kDeletedFile, 5, u"a.txt", "a");
  uint8_t scratch[1024] = {};
  EXPECT_EQ(engine_.ProcessFoundRecord(scratch, sizeof(scratch), 0, kDeepPassFiles, 0),
            kNtfsNoFileSignature) << "before the engine is opened and begun";
  Open();
  const struct {
    const char* what;
    std::size_t offset;
    uint64_t value;
    int bytes;
    int expected;
  } cases[] = {
      {"bytes in use past the record", 24, 4096, 4, kErrorInvalidParameter},
      {"first attribute past bytes in use", 20, 1000, 2, kErrorInvalidParameter},
      {"first attribute past the record", 20, 2000, 2, kErrorInvalidParameter},
      {"no FILE signature", 0, 0x454C4946 + 1, 4, kNtfsNoFileSignature},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> record = RecordBytes(20);
    InMemoryVolume::Put(record.data() + c.offset, c.value, c.bytes);
    EXPECT_EQ(engine_.ProcessFoundRecord(record.data(), record.size(), 48, kDeepPassFiles, 0),
              c.expected) << c.what;
  }
  std::vector<uint8_t> record = RecordBytes(20);
  EXPECT_EQ(engine_.ProcessFoundRecord(record.data(), 1023, 48, kDeepPassFiles, 0),
            kErrorInvalidParameter) << "fewer bytes than a record";
  EXPECT_EQ(engine_.ProcessFoundRecord(record.data(), record.size(), 48, 2, 0), kErrorInvalidParameter);
  EXPECT_EQ(engine_.GetEntryCount(), 0u);
  EXPECT_EQ(engine_.ProcessFoundRecord(record.data(), record.size(), 48, kDeepPassFiles, 0), 0);
  EXPECT_EQ(engine_.GetEntryCount(), 1u);
}

// Records found before their volume's $MFT record fall back to the area
// start; after it they are placed on its volume with its cluster size.
// The volume here starts at sector 40: its MFT at cluster 4 of 4 KiB.
TEST_F(NtfsDeepEngine, ARecordIsPlacedOnTheVolumeWhoseMftPutsItWhereItWasFound) {
  Open();
  constexpr uint64_t kVolumeStart = 40;
  constexpr uint64_t kMftSector = kVolumeStart + 4 * 8;
  AddNonResidentFile(20, 5, u"before.bin", 1, 2, 4096);
  std::vector<uint8_t> before = RecordBytes(20);
  ASSERT_EQ(engine_.ProcessFoundRecord(before.data(), before.size(), kMftSector + 40, kDeepPassFiles, 0), 0);
  EXPECT_EQ(engine_.mftMap().size(), 0u);
  std::vector<uint8_t> mft = MftRecord(4, 4096);
  ASSERT_EQ(engine_.ProcessFoundRecord(mft.data(), mft.size(), kMftSector, kDeepPassFiles, 0), 0);
  ASSERT_EQ(engine_.mftMap().count(kMftSector), 1u);
  EXPECT_EQ(engine_.mftMap().at(kMftSector).sectorsPerCluster, 8u);

  const DeepPlacement on = engine_.LocateVolumeStart(kMftSector + 40, 20);
  EXPECT_TRUE(on.matched);
  EXPECT_EQ(on.volumeStart, kVolumeStart);
  EXPECT_EQ(on.sectorsPerCluster, 8u);
  const DeepPlacement off = engine_.LocateVolumeStart(kMftSector + 41, 20);
  EXPECT_FALSE(off.matched) << "one sector off is another MFT's record";
  const DeepPlacement past = engine_.LocateVolumeStart(kMftSector + 2 * 64, 64);
  EXPECT_FALSE(past.matched) << "past the MFT's runs";

  std::vector<uint8_t> after = RecordBytes(20);
  ASSERT_EQ(engine_.ProcessFoundRecord(after.data(), after.size(), kMftSector + 40, kDeepPassFiles, 0), 0);
  std::vector<FileEntryRecord> root;
  ASSERT_EQ(engine_.store()->ListChildren(MakeFolderKey(kRootFolderRecord, 0), &root), 0);
  ASSERT_EQ(root.size(), 2u);
  EXPECT_EQ(+root[0].areaStart, 0u) << "met before its $MFT";
  EXPECT_EQ(+root[1].areaStart, kVolumeStart);
  EXPECT_EQ(+root[1].clusterBytes, 4096u);
}

// A 300 MiB area assumes 1 sector per cluster until a record with
// non-resident data tells 8; an attribute list or a later extent tells nothing.
TEST_F(NtfsDeepEngine, TheClusterSizeComesFromTheLastRecordWithClusters) {
  Open();
  EXPECT_EQ(engine_.sectorsPerCluster(), 8u) << "a tiny area";
  EXPECT_EQ(DefaultSectorsPerCluster(512, 300ull * 2048), 1u);
  AddNonResidentFile(20, 5, u"a.bin", 3, 9, 4096);
  std::vector<uint8_t> record = RecordBytes(20);
  EXPECT_EQ(engine_.InferSectorsPerCluster(record.data(), record.size()), 8u);
  AddNonResidentFile(21, 5, u"b.bin", 4, 9, 1024);
  record = RecordBytes(21);
  EXPECT_EQ(engine_.InferSectorsPerCluster(record.data(), record.size()), 2u);
  EXPECT_EQ(engine_.sectorsPerCluster(), 2u);
  AddNonResidentFile(22, 5, u"c.bin", 3, 9, 1536);
  record = RecordBytes(22);
  EXPECT_EQ(engine_.InferSectorsPerCluster(record.data(), record.size()), 0u) << "3 sectors is no cluster size";
  image_.AddEntry(23, kDeletedFile, 5, u"resident.txt", "r");
  record = RecordBytes(23);
  EXPECT_EQ(engine_.InferSectorsPerCluster(record.data(), record.size()), 0u);
  EXPECT_EQ(engine_.sectorsPerCluster(), 2u);
}

// Two former volumes whose folders share a record number: the first met is
// the one the folder pass reads.
TEST_F(NtfsDeepEngine, AFolderNumberMetOnTwoVolumesIsQueuedOnce) {
  image_.AddEntry(16, kDeletedFolder, 5, u"first");
  image_.AddEntry(17, kDeletedFile, 16, u"one.txt", "1");
  Open();
  std::vector<uint8_t> one = RecordBytes(17);
  ASSERT_EQ(engine_.ProcessFoundRecord(one.data(), one.size(), 8 + 34, kDeepPassFiles, 0), 0);
  std::vector<uint8_t> two = RecordBytes(17);
  ASSERT_EQ(engine_.ProcessFoundRecord(two.data(), two.size(), 8 + 34 + 160, kDeepPassFiles, 0), 0);
  ASSERT_EQ(engine_.pendingFolders().size(), 1u);
  EXPECT_EQ(engine_.pendingFolders()[0].recordNumber, 16u);
  EXPECT_EQ(engine_.FinishNtfsDeepScan(), 0);
  tree_ = test::ListTree(engine_);
  EXPECT_NE(Find("first/one.txt"), nullptr);
}

// Past the budget records are counted, not stored; the scan still ends.
TEST_F(NtfsDeepEngine, PastItsMemoryBudgetTheEngineCountsWhatItLeavesOut) {
  for (int n = 16; n < 30; ++n) image_.AddEntry(n, kDeletedFile, 5, u"f" + Utf8ToUtf16(std::to_string(n)), "x");
  engine_.SetMemoryBudget(64 * 5);
  ScanAll();
  EXPECT_EQ(engine_.GetEntryCount(), 5u);
  EXPECT_EQ(engine_.recordsOverBudget(), 9u);
}

// A resumed scan reopens its log: what the first run stored is there again.
TEST_F(NtfsDeepEngine, AResumedScanReopensItsLog) {
  image_.AddEntry(16, kDeletedFile, 5, u"kept.txt", "kept");
  ScanAll();
  const std::u16string log = fs::path(Utf16ToUtf8(engine_.store()->logPath())).filename().u16string();
  EXPECT_EQ(Utf16ToUtf8(log).rfind("Pro_Ntfs_0_", 0), 0u);
  CProfessionalNtfsRecovery again;
  ASSERT_EQ(again.OpenImage(Utf8ToUtf16(path_).c_str(), 0), 0);
  ASSERT_EQ(again.BeginNtfsDeepScan(log.c_str()), 0);
  EXPECT_EQ(again.GetEntryCount(), 1u);
}

}  // namespace
}  // namespace pellmoor
