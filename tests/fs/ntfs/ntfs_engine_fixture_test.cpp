// The NTFS quick engine on a volume made by mkfs.ntfs and written through
// ntfs-3g: what it lists, where, and that recovered bytes equal the
// originals.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>

#include "recovery/engine_factory.h"
#include "fs/ntfs/fast_ntfs_recovery.h"
#include "engine/preview_file.h"
#include "fs/ntfs/ntfs_data_start.h"
#include "fs/ntfs/ntfs_file_data.h"
#include "platform/codepage.h"
#include "platform/os_error.h"
#include "tests/fs/ntfs/ntfs_test_helpers.h"

namespace pellmoor {
namespace {

namespace fs = std::filesystem;
using test::ListedEntry;

// Every deleted file of the fixture that must be listed and recovered, by
// its path in the scanned tree (the lost folder's name is filled in later).
const char* const kDeletedFiles[] = {
    "root-deleted.bin",
    "resident.txt",
    "d1/depth1.bin",
    "a/b/c/depth3.jpg",
    "tree/t1.txt",
    "tree/sub/t2.txt",
    "tree/sub/deeper/t3.bin",
    "A long file name with spaces.txt",
    "Ünïcodé/naïve résumé.txt",
    "日本語のファイル.txt",
    "frag.bin",
    "manyruns.bin",
    "sparse.bin",
};

// Matched against the last component of each listed key, not against whole paths, so a file named
// keep.txt in any folder would fail the test.
const char* const kLiveFiles[] = {"live.txt", "keep.txt", "filler.bin", "reuse.txt",
                                  "Live long name.txt"};

// Every test reads the same prepared fixture volume, opened through the factory as a quick-scan
// engine, and skips when the fixture could not be built. Most tests call ScanAndList first,
// because Find and LostFolderPath only see tree_, which that call fills. The alias, cancel and
// free-range tests work on the engine or its volume directly without a prior scan.
class NtfsEngineFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto& fixture = test::NtfsFixtureVolume();
    if (!fixture.ready) GTEST_SKIP() << fixture.skipReason;
    expected_ = fixture.expected;
    engine_ = CreateEngineForImage(Utf8ToUtf16(fixture.image.string()), 0, kScanQuick);
    ASSERT_NE(engine_, nullptr);
  }

  void ScanAndList() {
    ASSERT_EQ(engine_->Scan(nullptr), 0);
    // ListTree keys entries by their path: folders end in '/', and files have no trailing slash.
    tree_ = test::ListTree(*engine_);
  }

  const ListedEntry* Find(const std::string& path) const {
    auto it = tree_.find(path);
    return it == tree_.end() ? nullptr : &it->second;
  }

  // Returns the first key, in map order, that starts with LostFolder and whose only '/' is its
  // last character, so only a folder directly in the root qualifies. For example, "LostFolder37/"
  // matches but "LostFolder37/orphan.bin" does not. Returns an empty string when there is none.
  std::string LostFolderPath() const {
    for (const auto& [path, entry] : tree_)
      if (path.rfind("LostFolder", 0) == 0 && path.find('/') == path.size() - 1) return path;
    return {};
  }

  fs::path expected_;
  std::unique_ptr<IFileRecoveryParse> engine_;
  std::map<std::string, ListedEntry> tree_;
  test::TempDir out_;
};

TEST_F(NtfsEngineFixture, ListsEveryDeletedFileUnderItsFoldersAndNoLiveOne) {
  ScanAndList();
  for (const char* path : kDeletedFiles) {
    const ListedEntry* entry = Find(path);
    ASSERT_NE(entry, nullptr) << path << " is not listed";
    EXPECT_EQ(+entry->record.isFolder, 0u) << path;
    EXPECT_EQ(+entry->record.size, fs::file_size(expected_ / path)) << path;
    EXPECT_EQ(+entry->record.sourceKind, kSourceNtfsQuick);
    EXPECT_EQ(+entry->record.clusterBytes, 1024u);
  }
  for (const auto& [path, entry] : tree_) {
    // Folder keys lose their trailing slash before filename() is taken, so "a/b/c/" is checked as
    // "c".
    const std::string name = fs::path(path.back() == '/' ? path.substr(0, path.size() - 1) : path).filename();
    for (const char* live : kLiveFiles) EXPECT_NE(name, live) << "live file listed: " << path;
  }
  // Folders appear only as parents of deleted files.
  EXPECT_NE(Find("a/b/c/"), nullptr);
  EXPECT_NE(Find("tree/sub/deeper/"), nullptr);
  // keep.txt is live, so its folder is listed only for depth3.jpg and the live sibling stays out.
  EXPECT_EQ(Find("a/b/c/keep.txt"), nullptr);
  // The depth of the key a file is listed under is the number of folders above it.
  EXPECT_EQ(Find("tree/sub/deeper/")->depth, 3);
}

TEST_F(NtfsEngineFixture, AFolderWhoseRecordAFileTookOverBecomesALostFolderInTheRoot) {
  ScanAndList();
  const std::string lost = LostFolderPath();
  ASSERT_FALSE(lost.empty()) << "no LostFolder in the root";
  const ListedEntry* folder = Find(lost);
  // A lost folder has no cluster size of its own and reports all ones, and its name is built from
  // its entry key. An entry key of 37 gives "LostFolder37/".
  EXPECT_EQ(+folder->record.contentState, 1u);
  EXPECT_EQ(+folder->record.clusterBytes, 0xFFFFFFFFu);
  EXPECT_EQ(lost, "LostFolder" + std::to_string(folder->record.entryKey) + "/");
  const ListedEntry* orphan = Find(lost + "orphan.bin");
  ASSERT_NE(orphan, nullptr);
  const fs::path target = out_ / "orphan.bin";
  // A zero depth base with a file target writes the orphan straight to target.
  EXPECT_EQ(engine_->Recover(&orphan->record, Utf8ToUtf16(target.string()).c_str(), 0), 0);
  EXPECT_TRUE(test::SameBytes(target, expected_ / "lostparent/orphan.bin"));
}

TEST_F(NtfsEngineFixture, RecoveredFilesEqualTheOriginals) {
  ScanAndList();
  for (const char* path : kDeletedFiles) {
    const ListedEntry* entry = Find(path);
    ASSERT_NE(entry, nullptr) << path;
    const fs::path target = out_ / "files" / path;
    // Each target sits below out_/files in folders such as a/b/c, so the test depends on Recover
    // creating them.
    ASSERT_EQ(engine_->Recover(&entry->record, Utf8ToUtf16(target.string()).c_str(), 0), 0) << path;
    EXPECT_TRUE(test::SameBytes(target, expected_ / path)) << path << " differs from the original";
  }
}

// The data start read back from a file's record is the sector holding its
// first bytes, fragmented or not; resident data has none.
TEST_F(NtfsEngineFixture, DataStartSectorHoldsTheFilesFirstBytes) {
  ScanAndList();
  SectorReader reader;
  ASSERT_EQ(OpenImageReader(test::NtfsFixtureVolume().image.string(), &reader), 0);
  constexpr uint32_t kSector = 512;
  for (const char* path : {"root-deleted.bin", "d1/depth1.bin", "frag.bin"}) {
    ASSERT_NE(Find(path), nullptr) << path;
    // An empty result means there is no start sector. That is the expected answer for resident
    // data, checked at the end of this test.
    const auto start = NtfsDataStartSector(Find(path)->record, reader, kSector);
    ASSERT_TRUE(start) << path;
    std::vector<uint8_t> sector(kSector);
    uint32_t got = 0;
    ASSERT_EQ(ReadSectors(1, reader, sector.data(), *start, kSector, &got), 0) << path;
    const auto original = test::ReadFileBytes(expected_ / path);
    // This guarantees the sector-long comparison below stays inside the original's bytes.
    ASSERT_GE(original.size(), sector.size()) << path;
    EXPECT_TRUE(std::equal(sector.begin(), sector.end(), original.begin())) << path;
  }
  ASSERT_NE(Find("resident.txt"), nullptr);
  EXPECT_FALSE(NtfsDataStartSector(Find("resident.txt")->record, reader, kSector));
  CloseReader(&reader.handle);
}

// A file with every other KiB a hole: its runs outgrow the record and continue
// in extension records that an attribute list names. The live twin is read
// whole; of the deleted one ntfs-3g has dropped the name and the last
// extent, so as with The Sleuth Kit the runs still listed give a prefix.
TEST_F(NtfsEngineFixture, RunsSpreadOverExtensionRecordsAreGatheredThroughTheAttributeList) {
  ScanAndList();
  auto* ntfs = dynamic_cast<CFastNtfsRecovery*>(engine_.get());
  ASSERT_NE(ntfs, nullptr);
  const NtfsVolume& volume = ntfs->volume();
  const auto original = test::ReadFileBytes(expected_ / "holey.bin");
  const auto liveOriginal = test::ReadFileBytes(expected_ / "holey-live.bin");
  // Both files share one size, so the dataSize filter below catches the live one and the deleted
  // one alike.
  ASSERT_EQ(original.size(), liveOriginal.size());
  int found = 0;
  std::vector<uint8_t> record;
  // Records that fail to read are skipped. The filter keeps only base records (baseRecord 0) that
  // carry an attribute list and match the size.
  for (uint32_t n = 64; n < 2000; ++n) {
    if (volume.ReadRecord(volume.RecordSector(n), &record) != 0) continue;
    ParsedFileRecord parsed;
    if (!ParseFileRecord(record.data(), record.size(), &parsed) || !parsed.hasAttributeList ||
        parsed.header.baseRecord != 0 || parsed.dataSize != original.size())
      continue;
    ++found;
    const bool live = parsed.header.flags & kRecordInUse;
    std::vector<DataRun> runs;
    ASSERT_EQ(volume.ReadAttributeRuns(volume.RecordSector(n), kAttrData, &runs), 0);
    // Alternating one-KiB data and holes on 1024-byte clusters gives a run for each extent or
    // hole, far more than one record holds.
    EXPECT_GT(runs.size(), 200u);
    std::vector<uint8_t> data;
    ASSERT_EQ(CopyRunData(volume, runs, parsed.dataSize,
                          [&](const uint8_t* p, uint32_t bytes) {
                            data.insert(data.end(), p, p + bytes);
                            return 0;
                          }),
              0);
    if (live) {
      EXPECT_TRUE(data == liveOriginal) << "sparse runs read as zeros, extents in order";
    } else {
      // The deleted file's runs stop early, so CopyRunData returns less than dataSize. More than
      // half must come back, and it must match the original from its first byte.
      ASSERT_GT(data.size(), original.size() / 2);
      EXPECT_TRUE(std::equal(data.begin(), data.end(), original.begin()));
    }
  }
  EXPECT_EQ(found, 2) << "the live and the deleted file with an attribute list";
  // The deleted holey.bin has lost its name, so it is found above only by size and never appears
  // in the listing.
  EXPECT_EQ(tree_.count("holey.bin"), 0u);
}

// ntfs-3g keeps only one name of a deleted file, so the DOS alias is checked
// on the live file that carries both.
TEST_F(NtfsEngineFixture, ALongNameWinsOverItsDosAlias) {
  // No scan is needed here, because the volume behind the quick engine can read records right
  // after the factory opens it.
  auto* ntfs = dynamic_cast<CFastNtfsRecovery*>(engine_.get());
  ASSERT_NE(ntfs, nullptr);
  const NtfsVolume& volume = ntfs->volume();
  std::vector<uint8_t> record;
  int withAlias = 0;
  for (uint32_t n = 64; n < 2000; ++n) {
    if (volume.ReadRecord(volume.RecordSector(n), &record) != 0) continue;
    int names = 0;
    bool dos = false;
    AttributeWalker walker(record.data(), record.size());
    AttributeView attribute;
    while (walker.Next(&attribute)) {
      FileNameInfo info;
      if (attribute.type != kAttrFileName || !ParseFileName(attribute, &info)) continue;
      ++names;
      dos |= info.nameSpace == kNameSpaceDos;
    }
    // Only records with at least two $FILE_NAME attributes, one of them in the DOS namespace, are
    // tested. ParseFileRecord must then choose the long name.
    if (names < 2 || !dos) continue;
    ++withAlias;
    ParsedFileRecord parsed;
    ASSERT_TRUE(ParseFileRecord(record.data(), record.size(), &parsed));
    EXPECT_EQ(Utf16ToUtf8(parsed.name.name), "Live long name.txt");
  }
  EXPECT_EQ(withAlias, 1);
}

TEST_F(NtfsEngineFixture, AnExistingOutputFileIsReplacedNotOverlaid) {
  ScanAndList();
  const ListedEntry* entry = Find("resident.txt");
  ASSERT_NE(entry, nullptr);
  const fs::path target = out_ / "resident.txt";
  // The stale file is far longer than resident.txt. If it were written over in place, its trailing
  // 'x' bytes would remain and SameBytes would fail.
  test::WriteFileBytes(target, std::vector<uint8_t>(10000, 'x'));
  ASSERT_EQ(engine_->Recover(&entry->record, Utf8ToUtf16(target.string()).c_str(), 0), 0);
  EXPECT_TRUE(test::SameBytes(target, expected_ / "resident.txt"));
}

TEST_F(NtfsEngineFixture, AFolderIsRecreatedWithEverythingBelowIt) {
  ScanAndList();
  const ListedEntry* tree = Find("tree/");
  ASSERT_NE(tree, nullptr);
  const fs::path target = out_ / "restored";
  // The folder's children are listed at depth 1; the output path has one
  // separator per folder level from the root of out_.
  int32_t separators = 0;
  // The last character is left out, so a trailing '/' on the target is not counted.
  for (char c : target.string().substr(0, target.string().size() - 1)) separators += c == '/';
  std::vector<std::pair<int, std::string>> reports;
  struct Ctx {
    std::vector<std::pair<int, std::string>>* reports;
  } ctx{&reports};
  engine_->SetScanCallbacks(
      nullptr,
      [](void* c, int percent, int, int status, const char16_t* path) {
        // Only reports at 100 percent are kept, one per finished file, with its status and output
        // path.
        if (percent == 100) static_cast<Ctx*>(c)->reports->push_back({status, Utf16ToUtf8(path)});
        return 0;
      },
      &ctx, 100);
  // The last SetScanCallbacks argument comes back to the callbacks as their scale, as the
  // progress-bar test below checks.
  ASSERT_EQ(engine_->Recover(&tree->record, Utf8ToUtf16(target.string()).c_str(), separators - 1), 0);
  for (const char* path : {"t1.txt", "sub/t2.txt", "sub/deeper/t3.bin"})
    EXPECT_TRUE(test::SameBytes(target / path, expected_ / "tree" / path)) << path;
  // Breadth first: the folder's own file before those of its subfolders.
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(fs::path(reports[0].second).filename(), "t1.txt");
  EXPECT_EQ(fs::path(reports[2].second).filename(), "t3.bin");
  uint32_t count = 0;
  ASSERT_EQ(engine_->CountFiles(&tree->record, 1, &count), 0);
  EXPECT_EQ(count, 3u);
}

TEST_F(NtfsEngineFixture, PathsAndNamesComeFromTheParentChain) {
  ScanAndList();
  const ListedEntry* t3 = Find("tree/sub/deeper/t3.bin");
  ASSERT_NE(t3, nullptr);
  char16_t path[260];
  ASSERT_EQ(engine_->GetEntryPath(&t3->record, path, 260), 0);
  // The path is the folder chain with a trailing slash and without the file's own name.
  EXPECT_EQ(Utf16ToUtf8(path), "tree/sub/deeper/");
  char16_t small[4];
  // "tree/sub/deeper/" needs 16 characters plus the terminator, so a four-character buffer is
  // refused rather than cut short.
  EXPECT_EQ(engine_->GetEntryPath(&t3->record, small, 4), kErrorInsufficientBuffer);
  // UTF-8 names in the records, whole characters only.
  EXPECT_NE(Find("Ünïcodé/naïve résumé.txt"), nullptr);
  // With no folder record, a nonzero second argument and no output vector, the call is rejected.
  // The cancel test lists the root with a zero argument and a real vector.
  EXPECT_EQ(engine_->ListFolder(nullptr, 1, nullptr), kErrorInvalidParameter);
  uint32_t count = 0;
  EXPECT_EQ(engine_->CountFiles(nullptr, 2, &count), kErrorInvalidParameter);
}

TEST_F(NtfsEngineFixture, APictureWhoseBytesContradictItsExtensionIsHiddenButCounted) {
  ScanAndList();
  EXPECT_EQ(Find("fake.jpg"), nullptr) << "random bytes named .jpg are not shown";
  ASSERT_NE(Find("a/b/c/depth3.jpg"), nullptr) << "a real JPEG is shown";
  EXPECT_EQ(+Find("a/b/c/depth3.jpg")->record.contentState, 1u);
  std::vector<FileEntryRecord> jpgs;
  // Asking by the *.jpg pattern yields exactly one record.
  engine_->ListByType(u"*.jpg", &jpgs);

  EXPECT_EQ(jpgs.size(), 1u);
}

TEST_F(NtfsEngineFixture, CancelDuringTheMftPassKeepsWhatWasStored) {
  struct Ctx {
    int calls = 0;
    std::set<int> secondsLeft;
  } ctx;
  engine_->SetScanCallbacks(
      [](void* c, int, int, int secondsLeft, uint64_t, uint64_t, uint64_t) {
        auto* ctx = static_cast<Ctx*>(c);
        ctx->secondsLeft.insert(secondsLeft);
        // Cancelling on the first progress report stops the MFT pass at once. The entries stored
        // so far stay in the engine and can be listed from the root.
        return ++ctx->calls == 1 ? kStatusCancelled : 0;
      },
      nullptr, &ctx, 100);
  EXPECT_EQ(engine_->Scan(nullptr), kStatusCancelled);
  EXPECT_EQ(ctx.calls, 1);
  EXPECT_GT(engine_->GetEntryCount(), 0u);
  std::vector<FileEntryRecord> root;
  EXPECT_EQ(engine_->ListFolder(nullptr, 0, &root), 0);
  EXPECT_FALSE(root.empty());
}

TEST_F(NtfsEngineFixture, CancelWhileWritingAFileLeavesItPartial) {
  ScanAndList();
  const ListedEntry* big = Find("manyruns.bin");
  ASSERT_NE(big, nullptr);
  int calls = 0;
  engine_->SetScanCallbacks(
      nullptr,
      [](void* c, int percent, int, int status, const char16_t*) {
        // The second progress report cancels. By then part of manyruns.bin has been written, so a
        // partial file of nonzero size is left in place.
        return ++*static_cast<int*>(c) == 2 ? kStatusCancelled : 0;
      },
      &calls, 100);
  const fs::path target = out_ / "partial.bin";
  EXPECT_EQ(engine_->Recover(&big->record, Utf8ToUtf16(target.string()).c_str(), 0), kStatusCancelled);
  EXPECT_EQ(calls, 2);
  ASSERT_TRUE(fs::exists(target));
  EXPECT_LT(fs::file_size(target), +big->record.size);
  EXPECT_GT(fs::file_size(target), 0u);
}

TEST(FastScanLogNameTest, MinuteIsRightAlignedInTwoPlaces) {
  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 0;
  t.tm_mday = 9;
  t.tm_hour = 7;
  t.tm_min = 5;
  // Year, month index plus one, day and hour are written without padding; only the minute is
  // padded to two places with a space. January 9, 07:05 gives 2026, 1, 9, 7 and " 5".
  EXPECT_EQ(FastScanLogName(2048, t), u"Fast_2048_2026197 5");
  t.tm_min = 42;
  EXPECT_EQ(FastScanLogName(0, t), u"Fast_0_202619742");
}

TEST_F(NtfsEngineFixture, WithoutTheWholeProgressBarNoEstimateIsMade) {
  struct Ctx {
    std::set<int> secondsLeft;
    int lastPercent = -1;
    bool monotonic = true;
  } ctx;
  engine_->SetScanCallbacks(
      [](void* c, int percent, int scale, int secondsLeft, uint64_t, uint64_t, uint64_t) {
        auto* ctx = static_cast<Ctx*>(c);
        ctx->secondsLeft.insert(secondsLeft);
        ctx->monotonic &= percent >= ctx->lastPercent && scale == 9;
        ctx->lastPercent = percent;
        return 0;
      },
      nullptr, &ctx, 9);
  ASSERT_EQ(engine_->Scan(nullptr), 0);
  EXPECT_EQ(ctx.secondsLeft, std::set<int>{-1});
  EXPECT_TRUE(ctx.monotonic);
  EXPECT_EQ(ctx.lastPercent, 100);
}

TEST_F(NtfsEngineFixture, PreviewDataGoesToABufferOrATemporaryFile) {
  ScanAndList();
  const ListedEntry* text = Find("resident.txt");
  ASSERT_NE(text, nullptr);
  const auto original = test::ReadFileBytes(expected_ / "resident.txt");
  std::vector<uint8_t> buffer(4096);
  // On input, size is the buffer's capacity; on return it is the number of bytes delivered.
  uint32_t size = static_cast<uint32_t>(buffer.size());
  char16_t temp[kTempPathChars] = u"";
  ASSERT_EQ(engine_->ReadEntryData(&text->record, temp, buffer.data(), &size, nullptr, nullptr), 0);
  ASSERT_EQ(size, original.size());
  EXPECT_TRUE(std::equal(original.begin(), original.end(), buffer.begin()));

  // A non-resident file cut to the buffer's capacity.
  const ListedEntry* bin = Find("root-deleted.bin");
  // Capping the capacity at 3000 cuts the non-resident file to its first 3000 bytes.
  size = 3000;
  ASSERT_EQ(engine_->ReadEntryData(&bin->record, temp, buffer.data(), &size, nullptr, nullptr), 0);
  ASSERT_EQ(size, 3000u);
  const auto binOriginal = test::ReadFileBytes(expected_ / "root-deleted.bin");
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 3000, binOriginal.begin()));

  // A picture goes to "tmp.jpg" in the ScanLog folder, twice over.
  const ListedEntry* jpg = Find("a/b/c/depth3.jpg");
  for (int round = 0; round < 2; ++round) {
    size = 0;
    // With no buffer and a zero size, the picture is written to a temporary file whose path comes
    // back in temp, and size stays 0. The second round checks that the existing tmp.jpg is written
    // again with the same bytes.
    ASSERT_EQ(engine_->ReadEntryData(&jpg->record, temp, nullptr, &size, nullptr, nullptr), 0);
    const std::string path = Utf16ToUtf8(temp);
    EXPECT_EQ(fs::path(path).filename(), "tmp.jpg");
    EXPECT_EQ(fs::path(path).parent_path(), fs::path(ScanLogFolderPath()).parent_path());
    EXPECT_TRUE(test::SameBytes(path, expected_ / "a/b/c/depth3.jpg"));
    EXPECT_EQ(size, 0u);
  }
  // A null record is rejected before anything is read.
  EXPECT_EQ(engine_->ReadEntryData(nullptr, temp, nullptr, &size, nullptr, nullptr), kErrorInvalidParameter);
}

TEST_F(NtfsEngineFixture, FreeRangesFollowTheVolumeBitmap) {
  // The allocation bitmap loads without a prior scan.
  ASSERT_EQ(engine_->LoadAllocationBitmap(), 0);
  if (!test::HaveTool("blkls")) GTEST_SKIP() << "sleuthkit is not installed";
  // Unallocated clusters as The Sleuth Kit counts them.
  std::string out;
  // blkls -l prints one line per unallocated cluster, each starting with its number and a '|', and
  // grep counts those lines.
  test::RunCommand("blkls -A -l '" + test::NtfsFixtureVolume().image.string() + "' | grep -c '^[0-9]*|'", &out);
  const uint64_t tskFree = std::stoull(out);
  // The $MFT's clusters past its initialized size hold no record of this
  // volume: they are handed to the deep scan as free too. Its clusters and
  // initialized size as The Sleuth Kit lists them.
  test::RunCommand("istat '" + test::NtfsFixtureVolume().image.string() +
                       "' 0 | awk '/^Type: \\$DATA \\(128/ { d = 1; for (i = 1; i <= NF; i++) "
                       "if ($i == \"init_size:\") init = $(i + 1); next } /^Type:/ { d = 0 } "
                       "d { n += NF } END { print n, init }'",
                   &out);
  uint64_t mftClusters = 0, initialized = 0;
  ASSERT_EQ(std::sscanf(out.c_str(), "%" SCNu64 " %" SCNu64, &mftClusters, &initialized), 2) << out;
  constexpr uint64_t kClusterBytes = 1024;
  // This rounds the initialized size up to clusters. For example, an init_size of 262144 bytes is
  // 256 clusters, so an MFT of 300 clusters leaves 44 that hold no record.
  const uint64_t unwrittenMft = mftClusters - (initialized + kClusterBytes - 1) / kClusterBytes;
  EXPECT_GT(unwrittenMft, 0u) << "ntfs-3g grows the $MFT ahead of the records it writes";
  uint64_t sector = 0, freeSectors = 0, count = 0;
  const uint64_t areaSectors = fs::file_size(test::NtfsFixtureVolume().image) / 512;
  // NextFreeRange returns the next free range at or after sector, as a start and a count. A count
  // of 0 means no more ranges. The guard caps the loop in case ranges never run out.
  for (int guard = 0; guard < 100000 && sector < areaSectors; ++guard) {
    engine_->NextFreeRange(&sector, &count);
    if (count == 0) break;
    freeSectors += count;
    sector += count;
  }
  // Two 512-byte sectors make one 1024-byte cluster.
  EXPECT_EQ(freeSectors / 2, tskFree + unwrittenMft);
}

}  // namespace
}  // namespace pellmoor
