// The FAT quick engine through the engine interface: scan, listings, paths,
// recovery of files and folder trees, preview data, free ranges.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <sstream>

#include "recovery/engine_factory.h"
#include "fat_fixtures.h"
#include "platform/os_file.h"
#include "fs/fat/fast_fat_recovery.h"
#include "engine/text_format.h"
#include "platform/codepage.h"
#include "platform/disk_table.h"
#include "storage/partition_table.h"

namespace pellmoor {
namespace {

namespace fs = std::filesystem;

// Builds the name from the fixed char array. It stops at the first NUL or after 260 bytes, so a
// name that fills the array without a terminator still gives a bounded string.
std::string NameOf(const FileEntryRecord& r) { return std::string(r.name, strnlen(r.name, 260)); }

// Does a linear, case-sensitive search and returns a pointer into the vector for the first
// matching name, or nullptr. The pointer stays valid only while that vector is neither reassigned
// nor resized.
const FileEntryRecord* Find(const std::vector<FileEntryRecord>& list, const std::string& name) {
  for (const auto& r : list)
    if (NameOf(r) == name) return &r;
  return nullptr;
}

// Shared through the void* context by OnScan and OnMessage. It records what the engine reports
// while scanning and recovering.
struct Progress {
  // Each entry packs percent*1000+scale. For example, 1% at scale 100 is stored as 1100.
  std::vector<int> percents;
  int stopAt = -1;  // a file-progress call that answers -9527
  // Counts OnMessage calls since the last reset and is compared against stopAt. Tests therefore
  // zero it before a recovery whose calls they count.
  int calls = 0;
  // Holds the status argument of each message, in order. Tests clear it before a recovery so that
  // only that call's statuses are checked.
  std::vector<int> statuses;
};

// The remaining progress arguments are ignored. Returning 0 lets the scan go on.
int OnScan(void* ctx, int percent, int scale, int, uint64_t, uint64_t, uint64_t) {
  static_cast<Progress*>(ctx)->percents.push_back(percent * 1000 + scale);
  return 0;
}
// Answers cancel only on the call whose 1-based number equals stopAt. When stopAt is -1 the
// incremented counter never matches, so nothing is cancelled.
int OnMessage(void* ctx, int, int, int status, const char16_t*) {
  auto* p = static_cast<Progress*>(ctx);
  p->statuses.push_back(status);
  return ++p->calls == p->stopAt ? kStatusCancelled : 0;
}

// Creates a quick-scan engine for an image file, installs both callbacks with scale 100 and runs a
// fresh scan. A null log name means a fresh scan rather than reopening a saved one. Any failure
// returns nullptr, so callers need only ASSERT_TRUE.
std::unique_ptr<IFileRecoveryParse> ScanImage(const fs::path& image, Progress* progress) {
  auto engine = CreateEngineForImage(Utf8ToUtf16(image.string()), u'F', kScanQuick);
  if (!engine) return nullptr;
  engine->SetScanCallbacks(OnScan, OnMessage, progress, 100);
  if (engine->Scan(nullptr) != 0) return nullptr;
  return engine;
}

// The scan's first progress report is 1100 and its last is 100100. Each report is packed as
// percent*1000+scale with the scale of 100 set in ScanImage, so the scan starts at 1% and ends at
// 100%.
TEST(FatEngine, ScanListsDeletedFilesUnderTheirFoldersAndRecoversTheTree) {
  PELLMOOR_REQUIRE_FAT_FIXTURES(dir);
  Progress progress;
  auto engine = ScanImage(dir / "fat16.img", &progress);
  ASSERT_TRUE(engine);
  EXPECT_EQ(progress.percents.front(), 1100);
  EXPECT_EQ(progress.percents.back(), 100100);

  std::vector<FileEntryRecord> root;
  ASSERT_EQ(engine->ListFolder(nullptr, 0, &root), 0);
  for (const char* n : {"!ONE.TXT", "!mpty.dat", "d1", "!rash", "!IVEDIR", "!590.TXT"})
    EXPECT_TRUE(Find(root, n)) << n;
  // The undeleted keep.txt is absent, so the root listing shows deleted entries and folders that
  // hold them rather than every file.
  EXPECT_FALSE(Find(root, "keep.txt"));
  EXPECT_FALSE(Find(root, "!AKE.JPG"));  // its content contradicts ".jpg": hidden
  EXPECT_FALSE(Find(root, "quiet"));  // nothing deleted below it
  // A null parent is only valid at depth 0. Asking for depth 1 with no folder is rejected.
  EXPECT_EQ(engine->ListFolder(nullptr, 1, &root), kErrorInvalidParameter);

  // Down to the third level, each with its own depth.
  std::vector<FileEntryRecord> level = root;
  const FileEntryRecord* folder = Find(level, "d1");
  // Each call passes the depth of the folder being listed: d1 at 1, d2 at 2 and d3 at 3. After the
  // third pass, folder is null and level holds d3's children.
  for (int depth = 1; depth <= 3; ++depth) {
    ASSERT_TRUE(folder);
    std::vector<FileEntryRecord> children;
    ASSERT_EQ(engine->ListFolder(folder, depth, &children), 0);
    level = children;
    folder = depth < 3 ? Find(level, depth == 1 ? "d2" : "d3") : nullptr;
  }
  const FileEntryRecord* deep = Find(level, "!eep.bin");
  ASSERT_TRUE(deep);
  char16_t path[260];
  // The path names only the folders leading to the entry, separated and ended by "/", without the
  // entry's own name.
  ASSERT_EQ(engine->GetEntryPath(deep, path, 260), 0);
  EXPECT_EQ(Utf16ToUtf8(path), "d1/d2/d3/");
  // A 4-character buffer cannot hold the 9-character path plus its terminator.
  EXPECT_EQ(engine->GetEntryPath(deep, path, 4), kErrorInsufficientBuffer);

  uint32_t count = 0;
  // Files in subfolders are included in the count. The five are the !hoto.jpg, !otes.txt and two
  // !B.TXT entries plus !ub/!nner.txt, all recovered below.
  ASSERT_EQ(engine->CountFiles(Find(root, "!rash"), 1, &count), 0);
  EXPECT_EQ(count, 5u);

  // A deleted folder tree comes back breadth first with its structure.
  test::TempDir out;
  const std::string target = (out.path() / "restored").string();
  // For a target such as "/tmp/abc/restored", three slashes precede the last character, so
  // depthBase is 2.
  const int depthBase = std::count(target.begin(), target.end() - 1, '/') - 1;
  progress.statuses.clear();
  // The folder's contents are written directly into the target, so restored/ holds !rash's files
  // and its !ub subfolder.
  ASSERT_EQ(engine->Recover(Find(root, "!rash"), Utf8ToUtf16(target).c_str(), depthBase), 0);
  const fs::path originals = dir / "originals";
  EXPECT_EQ(test::ReadFileBytes(out / "restored/!hoto.jpg"), test::ReadFileBytes(originals / "photo.jpg"));
  EXPECT_EQ(test::ReadFileBytes(out / "restored/!otes.txt"), test::ReadFileBytes(originals / "notes.txt"));
  EXPECT_EQ(test::ReadFileBytes(out / "restored/!ub/!nner.txt"),
            test::ReadFileBytes(originals / "inner.txt"));
  // Two files both stored as "!B.TXT" do not overwrite each other.
  std::set<std::vector<uint8_t>> twins = {test::ReadFileBytes(out / "restored/!B.TXT"),
                                          test::ReadFileBytes(out / "restored/!B(1).TXT")};
  // The files are compared as sets because the test does not fix which twin receives the "(1)"
  // suffix.
  EXPECT_EQ(twins, (std::set<std::vector<uint8_t>>{test::ReadFileBytes(originals / "keep.txt"),
                                                   test::ReadFileBytes(originals / "notes.txt")}));
  // Every message sent during this folder recovery must report status 0.
  for (int s : progress.statuses) EXPECT_EQ(s, 0);

  // One file, with missing folders created; an empty file comes out empty.
  const std::string one = (out.path() / "a/b/gone.txt").string();
  // Neither a nor b exists yet, so the recovery must create both folders before writing gone.txt.
  ASSERT_EQ(engine->Recover(Find(root, "!ONE.TXT"), Utf8ToUtf16(one).c_str(), 0), 0);
  EXPECT_EQ(test::ReadFileBytes(one), test::ReadFileBytes(originals / "gone.txt"));
  // The copy keeps the entry's own last write time, not the time of recovery.
  struct stat copied {};
  ASSERT_EQ(::stat(one.c_str(), &copied), 0);
  const uint64_t modified = Find(root, "!ONE.TXT")->modified;
  ASSERT_NE(modified, 0u);
  // The entry's stored time is converted to Unix seconds and must equal the copy's modification
  // time to the second.
  EXPECT_EQ(copied.st_mtim.tv_sec, FileTimeToUnixSeconds(modified));
  progress.statuses.clear();
  // Resetting calls makes the count below cover only the empty-file recovery.
  progress.calls = 0;
  const std::string empty = (out.path() / "empty.dat").string();
  ASSERT_EQ(engine->Recover(Find(root, "!mpty.dat"), Utf8ToUtf16(empty).c_str(), 0), 0);
  EXPECT_TRUE(fs::exists(empty));
  EXPECT_EQ(fs::file_size(empty), 0u);
  // Even a zero-length file produces exactly one message.
  EXPECT_EQ(progress.calls, 1);
}

TEST(FatEngine, CancelStopsAFolderRecoveryAndTheNextStartsAfresh) {
  PELLMOOR_REQUIRE_FAT_FIXTURES(dir);
  Progress progress;
  auto engine = ScanImage(dir / "fat16.img", &progress);
  ASSERT_TRUE(engine);
  std::vector<FileEntryRecord> root;
  ASSERT_EQ(engine->ListFolder(nullptr, 0, &root), 0);
  test::TempDir out;
  const std::string target = (out.path() / "t").string();
  const int depthBase = std::count(target.begin(), target.end() - 1, '/') - 1;
  progress.calls = 0;
  // The first message of the recovery answers cancel, so Recover stops and passes kStatusCancelled
  // back.
  progress.stopAt = 1;
  EXPECT_EQ(engine->Recover(Find(root, "!rash"), Utf8ToUtf16(target).c_str(), depthBase),
            kStatusCancelled);
  EXPECT_FALSE(fs::exists(out / "t/!ub"));  // the queued folder was dropped
  // stopAt returns to -1 so that the next recovery runs uncancelled. calls is not reset, but it
  // can never equal -1.
  progress.stopAt = -1;
  const std::string again = (out.path() / "u").string();
  ASSERT_EQ(engine->Recover(Find(root, "!IVEDIR"), Utf8ToUtf16(again).c_str(), depthBase), 0);
  EXPECT_EQ(test::ReadFileBytes(out / "u/frag.bin"), test::ReadFileBytes(dir / "originals/frag.bin"));
  // Only !IVEDIR's own contents land in u; nothing left from the cancelled !rash recovery appears
  // there.
  EXPECT_FALSE(fs::exists(out / "u/!rash"));
}

TEST(FatEngine, RefusesDamagedRecordsAndKeepsNamesInsideTheOutputFolder) {
  PELLMOOR_REQUIRE_FAT_FIXTURES(dir);
  Progress progress;
  auto engine = ScanImage(dir / "fat16.img", &progress);
  ASSERT_TRUE(engine);
  std::vector<FileEntryRecord> root;
  ASSERT_EQ(engine->ListFolder(nullptr, 0, &root), 0);
  FileEntryRecord damaged = *Find(root, "!ONE.TXT");
  // 104857600 is 100 × 1,048,576; adding one 512-byte sector gives a record the engine refuses to
  // recover.
  damaged.clusterBytes = 104857600 + 512;
  test::TempDir out;
  progress.statuses.clear();
  EXPECT_EQ(engine->Recover(&damaged, Utf8ToUtf16((out.path() / "x").string()).c_str(), 0),
            kErrorWriteFault);
  // The failure reaches both the return value and the last message status.
  EXPECT_EQ(progress.statuses.back(), kErrorWriteFault);
  // A null record is rejected with kErrorInvalidParameter.
  EXPECT_EQ(engine->Recover(nullptr, u"/tmp/never", 0), kErrorInvalidParameter);

  uint8_t buffer[64];
  uint32_t size = sizeof buffer;
  char16_t temp[260];
  FileEntryRecord text = *Find(root, "!ONE.TXT");
  // When a buffer is given, up to *size bytes of the entry's data go into it, and the temporary
  // path is left empty.
  ASSERT_EQ(engine->ReadEntryData(&text, temp, buffer, &size, nullptr, nullptr), 0);
  EXPECT_EQ(size, 64u);
  EXPECT_EQ(temp[0], 0);
  const auto original = test::ReadFileBytes(dir / "originals/gone.txt");
  // The 64 bytes must match the start of the original file.
  EXPECT_TRUE(std::equal(buffer, buffer + 64, original.begin()));
}

TEST(FatEngine, PreviewOfAPictureGoesToItsTemporaryFile) {
  PELLMOOR_REQUIRE_FAT_FIXTURES(dir);
  Progress progress;
  auto engine = ScanImage(dir / "fat12.img", &progress);
  ASSERT_TRUE(engine);
  std::vector<FileEntryRecord> root, trash;
  ASSERT_EQ(engine->ListFolder(nullptr, 0, &root), 0);
  ASSERT_TRUE(Find(root, "!rash"));
  ASSERT_EQ(engine->ListFolder(Find(root, "!rash"), 1, &trash), 0);
  const FileEntryRecord* photo = Find(trash, "!hoto.jpg");
  ASSERT_TRUE(photo);
  char16_t temp[260] = {};
  uint32_t size = 0;
  // With no buffer, the picture's data is written to a temporary file whose path comes back in
  // temp, while size stays 0.
  ASSERT_EQ(engine->ReadEntryData(photo, temp, nullptr, &size, nullptr, nullptr), 0);
  const std::string tempPath = Utf16ToUtf8(temp);
  EXPECT_EQ(fs::path(tempPath).filename(), "tmp.jpg");
  EXPECT_EQ(test::ReadFileBytes(tempPath), test::ReadFileBytes(dir / "originals/12/photo.jpg"));
  EXPECT_EQ(size, 0u);
}

// The free sectors must be those of the clusters The Sleuth Kit's fsstat does
// not list as used. FAT12 keeps its size in the 16-bit field, FAT16 in the
// 32-bit one.
TEST(FatEngine, FreeRangesCoverExactlyTheFreeClusters) {
  PELLMOOR_REQUIRE_FAT_FIXTURES(dir);
  for (const char* name : {"fat12.img", "fat16.img"}) {
    SCOPED_TRACE(name);
    // Passing 0 here instead of a letter still opens the image.
    auto engine = CreateEngineForImage(Utf8ToUtf16((dir / name).string()), 0, kScanQuick);
    ASSERT_TRUE(engine);
    // The cast reaches the FAT engine's boot parameters, which the engine interface does not
    // expose.
    auto* fat = dynamic_cast<CFastFatRecovery*>(engine.get());
    ASSERT_TRUE(fat);
    const FatBootParams p = fat->params();
    // area is the image size in 512-byte sectors.
    const uint64_t area = fs::file_size(dir / name) / 512;
    uint64_t sector = 0, count = 7;
    // Before LoadAllocationBitmap has run, the call overwrites count with 0 even from sector 0.
    engine->NextFreeRange(&sector, &count);
    EXPECT_EQ(count, 0u);  // no bitmap yet
    ASSERT_EQ(engine->LoadAllocationBitmap(), 0);
    // A start five sectors past the end is moved back to area and reports no range.
    sector = area + 5;
    engine->NextFreeRange(&sector, &count);
    EXPECT_EQ(sector, area);
    EXPECT_EQ(count, 0u);

    uint64_t free = 0;
    sector = 0;
    // Each call resumes just past the previous range. The guard bounds the loop in case count
    // never reaches 0.
    for (int guard = 0; guard < 100000; ++guard) {
      engine->NextFreeRange(&sector, &count);
      if (count == 0) break;
      EXPECT_GE(sector, p.dataStart);
      // Every range must start on a cluster boundary inside the data area.
      EXPECT_EQ((sector - p.dataStart) % p.sectorsPerCluster, 0u);
      free += count;
      sector += count;
    }
    // When fsstat is unavailable, only the shape of the ranges is checked.
    if (!test::HaveTool("fsstat")) continue;
    std::string text;
    test::RunCommand("fsstat '" + (dir / name).string() + "'", &text);
    const auto table = text.find("FAT CONTENTS");
    ASSERT_NE(table, std::string::npos);
    // fsstat lists the used runs as "first-last (sectors) -> next".
    uint64_t used = 0;
    std::istringstream in(text.substr(table));
    std::string line;
    while (std::getline(in, line)) {
      unsigned long long a, b, n;
      // A line such as "100-103 (4) -> 104" adds 4. Header and other lines without three numbers
      // add nothing.
      if (std::sscanf(line.c_str(), "%llu-%llu (%llu)", &a, &b, &n) == 3) used += n;
    }
    // The free sectors must equal all data-area sectors, that is clusters × sectors per cluster,
    // minus the used ones.
    EXPECT_EQ(free, static_cast<uint64_t>(p.clusterCount) * p.sectorsPerCluster - used);
  }
}

// A deleted folder's walk goes on into the free cluster after its last one,
// as a folder that grew would have it. When that cluster holds a deleted
// file's data instead, its bytes are not read as the folder's entries, even
// where the first 32 of them look like one.
TEST(FatEngine, DeletedFolderWalkStopsAtAClusterOfFileData) {
  if (!test::HaveTool("mkfs.vfat") || !test::HaveTool("mdeltree")) GTEST_SKIP() << "mtools missing";
  test::TempDir work;
  const fs::path image = work / "walk.img";
  ASSERT_TRUE(test::MakeFatImage(image, 4, 16, 1));
  // One cluster of data: a plausible entry, then slots no folder holds.
  std::vector<uint8_t> data(512, 0xFF);
  // The first slot gets the short name JUNK.BIN, the attribute 0x20 at byte 11, and zeroed bytes
  // at 12, 13, 20 and 21.
  std::memcpy(data.data(), "JUNK    BIN", 11);
  data[11] = 0x20;
  for (int at : {12, 13, 20, 21}) data[at] = 0;
  // These are well-formed packed FAT time and date values, so the slot passes ordinary field
  // checks.
  const uint16_t time = 12 << 11, date = (40 << 9) | (1 << 5) | 1;
  // Values are stored little-endian: the time goes to offsets 14 and 22, the date to 16, 18 and
  // 24.
  for (int at : {14, 22}) data[at] = time & 0xFF, data[at + 1] = time >> 8;
  for (int at : {16, 18, 24}) data[at] = date & 0xFF, data[at + 1] = date >> 8;
  // The start cluster is 2 at bytes 26–27 and the size is 10 at bytes 28–31, both little-endian.
  data[26] = 2, data[27] = 0;
  data[28] = 10, data[29] = data[30] = data[31] = 0;
  test::WriteFileBytes(work / "data.bin", data);
  const std::string mtools = "MTOOLS_SKIP_CHECK=1 ";
  ASSERT_EQ(test::RunCommand(mtools + "mmd -i '" + image.string() + "' ::/Gone"), 0);
  ASSERT_EQ(test::RunCommand(mtools + "mcopy -i '" + image.string() + "' '" + (work / "data.bin").string() +
                             "' ::/Gone/"),
            0);
  // Thirteen more fill the folder's one cluster: no free slot ends it.
  std::string more;
  // With "." and "..", data.bin plus f2 to f14 fill all 16 32-byte slots of one 512-byte cluster.
  for (int i = 2; i <= 14; ++i) {
    const fs::path file = work / ("f" + std::to_string(i) + ".txt");
    test::WriteFileBytes(file, {'x'});
    more += " '" + file.string() + "'";
  }
  ASSERT_EQ(test::RunCommand(mtools + "mcopy -i '" + image.string() + "'" + more + " ::/Gone/"), 0);
  // Deleting the tree frees both Gone's cluster and data.bin's cluster. The scan then finds Gone
  // only as a deleted folder.
  ASSERT_EQ(test::RunCommand(mtools + "mdeltree -i '" + image.string() + "' ::/Gone"), 0);

  Progress progress;
  auto engine = ScanImage(image, &progress);
  ASSERT_TRUE(engine);
  std::vector<FileEntryRecord> root;
  ASSERT_EQ(engine->ListFolder(nullptr, 0, &root), 0);
  // Names are lowercased before comparison, so the test does not depend on the case of the
  // recovered names.
  const auto gone = std::find_if(root.begin(), root.end(), [](const FileEntryRecord& r) {
    return r.isFolder && LowerAscii(RecordName(r)) == "gone";
  });
  ASSERT_NE(gone, root.end());
  std::vector<FileEntryRecord> inside;
  ASSERT_EQ(engine->ListFolder(&*gone, 1, &inside), 0);
  std::set<std::string> names;
  for (const FileEntryRecord& r : inside) names.insert(LowerAscii(RecordName(r)));
  // Exactly the 14 copied files are listed, with nothing extra drawn from the data cluster.
  EXPECT_EQ(names.size(), 14u);
  EXPECT_TRUE(names.count("!ata.bin"));  // "!" for the deleted first letter
  // JUNK.BIN inside data.bin must not be read as an entry.
  EXPECT_FALSE(names.count("junk.bin"));
}

// A long name holding "/" (written by a damaged or hostile driver) and a
// whole-volume recovery: everything lands inside the output folder.
TEST(FatEngine, NamesFromDiskNeverLeadOutOfTheOutputFolder) {
  PELLMOOR_REQUIRE_FAT_FIXTURES(dir);
  test::TempDir work;
  const auto image = work / "slash.img";
  auto bytes = test::ReadFileBytes(dir / "fat16.img");
  // The pattern is 12 bytes: six UTF-16LE "L" characters, as stored in a long-name slot.
  const std::string pattern("L\0L\0L\0L\0L\0L\0", 12);
  const auto at = std::search(bytes.begin(), bytes.end(), pattern.begin(), pattern.end());
  ASSERT_NE(at, bytes.end());
  // Bytes 2, 6 and 8 are the low bytes of the second, fourth and fifth characters, so the run
  // becomes "L/L..L".
  at[2] = '/';
  at[6] = '.';
  at[8] = '.';
  test::WriteFileBytes(image, bytes);
  Progress progress;
  auto engine = ScanImage(image, &progress);
  ASSERT_TRUE(engine);

  FileEntryRecord root{};
  root.isFolder = 1;
  root.entryKey = 0;  // the root folder
  test::TempDir out;
  const std::string target = (out.path() / "all").string();
  // Unlike the folder recoveries above, this depthBase counts every slash and does not subtract
  // one.
  const int depthBase = std::count(target.begin(), target.end() - 1, '/');
  ASSERT_EQ(engine->Recover(&root, Utf8ToUtf16(target).c_str(), depthBase), 0);
  int files = 0;
  // Walking all of out rather than only all/ means a file that escaped all/ would still be counted
  // and would show a ".." relative path.
  for (const auto& item : fs::recursive_directory_iterator(out.path())) {
    if (!item.is_regular_file()) continue;
    ++files;
    const std::string rel = fs::relative(item.path(), out.path() / "all").string();
    EXPECT_EQ(rel.rfind("..", 0), std::string::npos) << rel;
  }
  uint32_t expected = 0;
  ASSERT_EQ(engine->CountFiles(nullptr, 0, &expected), 0);
  // Every listed file of the scan, none outside; only the fake picture is not
  // listed (and so not recovered with its folder), though it is counted.
  EXPECT_EQ(files + 1, static_cast<int>(expected));
  bool sawSafeLongName = false;
  for (const auto& item : fs::directory_iterator(out / "all"))
    sawSafeLongName |= item.path().filename().string().find("L_L..L") != std::string::npos;
  EXPECT_TRUE(sawSafeLongName);
}

TEST(FatEngine, ASavedScanReopensWithoutScanningAndStillRecovers) {
  PELLMOOR_REQUIRE_FAT_FIXTURES(dir);
  Progress progress;
  auto first = ScanImage(dir / "fat12.img", &progress);
  ASSERT_TRUE(first);
  const std::u16string log = dynamic_cast<CFastFatRecovery*>(first.get())->logName();
  // A fresh scan's log name starts with "Fast_0_".
  EXPECT_EQ(Utf16ToUtf8(log).rfind("Fast_0_", 0), 0u);
  std::vector<FileEntryRecord> before, after;
  ASSERT_EQ(first->ListFolder(nullptr, 0, &before), 0);
  // A second scan of the same area in the same minute keeps its own log.
  auto second = ScanImage(dir / "fat12.img", &progress);
  ASSERT_TRUE(second);
  EXPECT_NE(dynamic_cast<CFastFatRecovery*>(second.get())->logName(), log);
  // The first engine is released before its saved log is reopened.
  first.reset();

  auto reopened = CreateEngineForImage(Utf8ToUtf16((dir / "fat12.img").string()), 0, kScanQuick);
  ASSERT_TRUE(reopened);
  // Passing the saved log name to Scan loads the earlier results instead of scanning. The listing
  // must then have the same size.
  ASSERT_EQ(reopened->Scan(log.c_str()), 0);
  ASSERT_EQ(reopened->ListFolder(nullptr, 0, &after), 0);
  ASSERT_EQ(after.size(), before.size());
  const FileEntryRecord* gone = Find(after, "!ONE.TXT");
  ASSERT_TRUE(gone);
  test::TempDir out;
  ASSERT_EQ(reopened->Recover(gone, Utf8ToUtf16((out / "g").string()).c_str(), 0), 0);
  EXPECT_EQ(test::ReadFileBytes(out / "g"), test::ReadFileBytes(dir / "originals/12/gone.txt"));
}

TEST(FatEngine, AShortBootSectorReadFailsTheOpenAndTheScan) {
  PELLMOOR_REQUIRE_FAT_FIXTURES(dir);
  test::TempDir work;
  auto head = test::ReadFileBytes(dir / "fat16.img");
  head.resize(3000);  // a boot sector, but less than the 4,096 bytes read
  test::WriteFileBytes(work / "short.img", head);
  CFastFatRecovery engine;
  // The open fails with kErrorReadFault because the 3000-byte file is shorter than the 4096 bytes
  // read at open.
  EXPECT_EQ(engine.OpenImage(Utf8ToUtf16((work / "short.img").string()).c_str(), 0),
            kErrorReadFault);
  // A Scan after the failed open reports the same error and leaves no entries.
  EXPECT_EQ(engine.Scan(nullptr), kErrorReadFault);
  EXPECT_EQ(engine.GetEntryCount(), 0u);

  CFastFatRecovery good;
  const std::u16string path = Utf8ToUtf16((dir / "fat12.img").string());
  ASSERT_EQ(good.OpenImage(path.c_str(), 0), 0);
  // Once an image is open, a later OpenImage returns 0 without using its path, so params still
  // describe the FAT12 image.
  EXPECT_EQ(good.OpenImage(u"/no/such/image", 0), 0);  // a second open does nothing
  EXPECT_EQ(good.params().kind, FatKind::kFat12);

  // A cut-off image: clusters past its end are not read, the rest still scans.
  auto bytes = test::ReadFileBytes(dir / "fat16.img");
  // Only the first half of fat16.img is kept.
  bytes.resize(bytes.size() / 2);
  test::WriteFileBytes(work / "cut.img", bytes);
  CFastFatRecovery cut;
  ASSERT_EQ(cut.OpenImage(Utf8ToUtf16((work / "cut.img").string()).c_str(), 0), 0);
  const FatBootParams& p = cut.params();
  // The data area the engine uses is limited to the sectors the cut image actually holds.
  EXPECT_LE(p.dataStart + static_cast<uint64_t>(p.clusterCount) * p.sectorsPerCluster,
            bytes.size() / 512);
  EXPECT_EQ(cut.Scan(nullptr), 0);
  EXPECT_GT(cut.GetEntryCount(), 0u);
}

// The Debian sample: a FAT32 partition at sector 2048 whose deleted folders
// audio2, movie2, pic2 and text2 hold deleted files.
void CheckForensicsSample(IFileRecoveryParse* engine, const fs::path& image, int offset) {
  Progress progress;
  // This engine is created by the caller rather than by ScanImage, so the callbacks are installed
  // here.
  engine->SetScanCallbacks(OnScan, OnMessage, &progress, 100);
  ASSERT_EQ(engine->Scan(nullptr), 0);
  std::vector<FileEntryRecord> root;
  ASSERT_EQ(engine->ListFolder(nullptr, 0, &root), 0);
  // These are the original files shipped by the forensics-samples package, used for byte
  // comparison.
  const fs::path originals = "/usr/share/forensics-samples/original-files";
  test::TempDir out;
  int listed = 0;
  for (const char* folderName : {"audio2", "movie2", "pic2", "text2"}) {
    const FileEntryRecord* folder = Find(root, folderName);
    ASSERT_TRUE(folder) << folderName;
    // Unary plus promotes the field to an integer, so EXPECT_EQ compares and prints it as a
    // number.
    EXPECT_EQ(+folder->isFolder, 1u);
    std::vector<FileEntryRecord> files;
    ASSERT_EQ(engine->ListFolder(folder, 1, &files), 0);
    for (const auto& entry : fs::directory_iterator(originals / folderName)) {
      const std::string name = entry.path().filename();
      if (name == "d-debian.ppm" || name == "d-debian.xcf") continue;  // beyond a quick scan
      SCOPED_TRACE(name);
      const FileEntryRecord* file = Find(files, name);
      ASSERT_TRUE(file);
      ++listed;
      if (name == "d-text.pdf" || name == "deleted.mp3") {
        // Preview data: a document under its own name, audio as "tmp.avi",
        // both in the ScanLog folder.
        char16_t temp[kTempPathChars] = {};
        uint32_t size = 0;
        ASSERT_EQ(engine->ReadEntryData(file, temp, nullptr, &size, nullptr, nullptr), 0);
        const fs::path preview = Utf16ToUtf8(temp);
        EXPECT_EQ(preview.parent_path().filename(), "ScanLog");
        EXPECT_EQ(preview.filename(), name == "d-text.pdf" ? "d-text.pdf" : "tmp.avi");
        EXPECT_EQ(test::Sha256Of(preview), test::Sha256Of(entry.path()));
      }
      const fs::path target = out / folderName / name;
      ASSERT_EQ(engine->Recover(file, Utf8ToUtf16(target.string()).c_str(), 0), 0);
      if (name == "d-debian.png") {
        // 10 metadata bytes differ from the packaged original: its size, and
        // The Sleuth Kit's copy of the same entry.
        EXPECT_EQ(fs::file_size(target), fs::file_size(entry.path()));
        if (test::HaveTool("icat")) {
          const fs::path peer = out / "icat.png";
          // icat extracts entry 574305 at the partition's sector offset. That independent copy
          // must match the engine's output.
          ASSERT_EQ(test::RunCommand("icat -o " + std::to_string(offset) + " '" + image.string() +
                                     "' 574305 > '" + peer.string() + "'"),
                    0);
          EXPECT_EQ(test::Sha256Of(target), test::Sha256Of(peer));
        }
      }
      else
        EXPECT_EQ(test::Sha256Of(target), test::Sha256Of(entry.path()));
    }
  }
  // Sixteen files across the four folders must be found, not counting the two skipped ones.
  EXPECT_EQ(listed, 16);
}

TEST(FatEngine, RecoversTheForensicsSampleThroughAnAttachedDisk) {
  test::TempDir work;
  const fs::path image = test::ForensicsSample("vfat", work.path());
  if (image.empty()) GTEST_SKIP() << "forensics-samples-vfat not installed";
  int disk = -1;
  // The image is attached as a disk; partition 1's start and length in sectors are then looked up.
  ASSERT_EQ(AttachDiskImage(image.string(), &disk), 0);
  uint64_t start = 0, count = 0;
  ASSERT_EQ(FindDiskPartition(disk, 1, &start, &count), 0);
  EXPECT_EQ(start, 2048u);
  auto engine = CreateEngineForDisk(disk, start, count, u'V', kScanQuick);
  ASSERT_TRUE(engine);
  CheckForensicsSample(engine.get(), image, 2048);
}

TEST(FatEngine, RecoversTheForensicsSampleFromAnImageOfThePartition) {
  test::TempDir work;
  const fs::path image = test::ForensicsSample("vfat", work.path());
  if (image.empty()) GTEST_SKIP() << "forensics-samples-vfat not installed";
  const fs::path part = work / "part.img";
  // dd drops the first 2048 sectors, so the partition begins at offset 0 of part.img and icat runs
  // with offset 0.
  ASSERT_EQ(test::RunCommand("dd if='" + image.string() + "' of='" + part.string() +
                             "' bs=512 skip=2048 status=none"),
            0);
  auto engine = CreateEngineForImage(Utf8ToUtf16(part.string()), 0, kScanQuick);
  ASSERT_TRUE(engine);
  CheckForensicsSample(engine.get(), part, 0);
}

}  // namespace
}  // namespace pellmoor
