/*
 * Tests ScanHistory, which keeps numbered scan folders under a ScanLog folder and decides whether
 * an earlier disk or image scan may be resumed. Its config file holds an 8-byte number followed by
 * 1120-byte entries. The fixture gives each history a free-bytes query that returns freeBytes_, so
 * a test can change the volume's free space between a save and a reload. The tests cover the file
 * layout, the completion of an interrupted save, failed saves, truncated or unterminated entries,
 * number reuse, limits on removal and FindLogInFolder.
 */
#include "engine/scan_history.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/codepage.h"
#include "support/test_support.h"

namespace pellmoor {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// Anything in this program that asks for the process-wide history gets one in
// a temporary application-data folder, never the user's.
const TempDir& AppData() {
  // A function-local static, so the folder exists before kAppDataSet's initializer reads its path
  // and lasts until the program ends.
  static TempDir dir;
  return dir;
}
// The initializer runs during static initialization, before any test body; only its side effect
// matters. The last argument, 1, replaces a value the environment already holds.
const bool kAppDataSet = [] {
  ::setenv("XDG_DATA_HOME", AppData().path().c_str(), 1);
  return true;
}();

class ScanHistoryTest : public ::testing::Test {
 protected:
  // The path the tests expect the history to use beneath the data root passed to its constructor.
  fs::path ScanLog() const { return appData_.path() / "Varnholt Pellmoor" / "ScanLog"; }
  fs::path Config() const { return ScanLog() / "config"; }

  // A history whose volumes report the free bytes held in freeBytes_.
  std::unique_ptr<ScanHistory> Open() {
    auto history = std::make_unique<ScanHistory>(appData_.path().string());
    // The query ignores its drive argument and always returns 0 with freeBytes_ stored. Tests
    // therefore control the free bytes recorded at a save and compared at a lookup.
    history->SetFreeBytesQuery([this](char16_t, uint64_t* bytes) {
      *bytes = freeBytes_;
      return 0;
    });
    return history;
  }

  // Begins a scan, leaves a log in its folder and saves it as a deep scan of disk 1.
  std::u16string SaveDiskScan(ScanHistory& history, uint64_t start = 2048) {
    history.BeginHistoryEntry();
    const std::u16string folder = history.CurrentHistoryFolder();
    fs::create_directories(Utf16ToUtf8(folder));
    std::ofstream(Utf16ToUtf8(folder) + "Pro_Ntfs_1") << "records";
    // The config read back from this call shows disk 1, an area starting at start, 100000 area
    // sectors, 500 done and 12 found. The log file written first gives the folder content that a
    // later rejection must delete.
    history.SaveHistoryEntry(u'\x01', 1, start, 100000, 0, 100000, 500, 500, 12, folder, u"");
    return folder;
  }

  TempDir appData_;
  uint64_t freeBytes_ = 1'000'000'000;
};

TEST_F(ScanHistoryTest, FolderLayoutAndConfigFormat) {
  auto history = Open();
  EXPECT_EQ(history->number(), 0u);
  const std::u16string folder = SaveDiskScan(*history);
  // Folders are numbered from 1 under ScanLog, and the returned path ends with a separator.
  EXPECT_EQ(Utf16ToUtf8(folder), ScanLog().string() + "/1/");

  const std::vector<uint8_t> bytes = ReadFileBytes(Config());
  // After one save the file holds the 8-byte scan number and exactly one 1120-byte entry.
  ASSERT_EQ(bytes.size(), 8u + 1120u);
  EXPECT_EQ(bytes[0], 1);  // the number, little-endian
  uint64_t number = 0;
  std::vector<HistoryEntry> entries;
  ParseHistoryFile(bytes.data(), bytes.size(), &number, &entries);
  ASSERT_EQ(entries.size(), 1u);
  const HistoryEntry& e = entries[0];
  // The unary + yields a prvalue, so EXPECT_EQ, which takes its arguments by reference, gets a
  // copy of each field rather than a reference into the entry.
  EXPECT_EQ(+e.diskNumber, 1u);
  EXPECT_EQ(+e.areaStart, 2048u);
  EXPECT_EQ(+e.areaSectors, 100000u);
  EXPECT_EQ(+e.rangeDone, 500u);
  EXPECT_EQ(+e.foundCount, 12u);
  EXPECT_EQ(+e.freeBytes, freeBytes_);
  EXPECT_EQ(+e.imageWriteTime, 0u);
  EXPECT_EQ(+e.imagePath[0], 0);
  EXPECT_EQ(std::u16string(e.historyFolder), folder);
  EXPECT_FALSE(fs::exists(ScanLog() / "config.tmp"));
}

TEST_F(ScanHistoryTest, InterruptedSaveIsCompletedAtNextLoad) {
  std::u16string folder;
  {
    auto history = Open();
    SaveDiskScan(*history);
    folder = SaveDiskScan(*history, 4096);
  }
  const std::vector<uint8_t> saved = ReadFileBytes(Config());
  // Leaves only config.tmp, as a save stopped between writing the temporary file and renaming it
  // would. Opening must promote that file to config byte for byte.
  fs::rename(Config(), ScanLog() / "config.tmp");

  auto history = Open();
  EXPECT_TRUE(fs::exists(Config()));
  EXPECT_FALSE(fs::exists(ScanLog() / "config.tmp"));
  EXPECT_EQ(ReadFileBytes(Config()), saved);
  EXPECT_EQ(history->number(), 2u);
  ASSERT_EQ(history->entries().size(), 2u);
  HistoryEntry entry{};
  // A return of 1 means an entry matched. The second save's area at 4096 is found, and its folder
  // becomes the current one.
  EXPECT_EQ(history->FindDiskEntry(1, 4096, 100000, u'\x01', &entry), 1);
  EXPECT_EQ(history->CurrentHistoryFolder(), folder);
}

TEST_F(ScanHistoryTest, DiskAreaIsResumedOnlyWhileFreeBytesAreUnchanged) {
  struct Case {
    const char* what;
    int64_t freeBytesChange;
    int resumed;
  };
  // Any change in free bytes, even one byte either way, makes the disk entry unusable.
  const Case cases[] = {{"unchanged", 0, 1}, {"one byte more", 1, 0}, {"one byte less", -1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(ScanLog());
    freeBytes_ = 1'000'000'000;
    std::u16string folder;
    {
      auto history = Open();
      folder = SaveDiskScan(*history);
    }
    freeBytes_ += c.freeBytesChange;
    auto history = Open();
    history->BeginHistoryEntry();  // the next scan would otherwise log into folder 2
    HistoryEntry entry{};
    EXPECT_EQ(history->FindDiskEntry(1, 2048, 100000, u'\x01', &entry), c.resumed);
    // A rejected entry loses its folder and its place in the list, and the current folder moves on
    // to number 2 rather than reusing folder 1.
    EXPECT_EQ(fs::exists(Utf16ToUtf8(folder)), c.resumed == 1);
    EXPECT_EQ(history->entries().size(), c.resumed ? 1u : 0u);
    if (c.resumed) {
      EXPECT_EQ(+entry.totalDone, 500u);
      EXPECT_EQ(history->CurrentHistoryFolder(), folder);
    } else {
      EXPECT_EQ(history->CurrentHistoryFolder(), history->FolderOfNumber(2));
    }
    // Another area of the same disk is never taken for this one.
    EXPECT_EQ(history->FindDiskEntry(1, 2049, 100000, u'\x01', &entry), 0);
  }
}

TEST_F(ScanHistoryTest, AreaWithoutAVolumeIsKeptWithZeroFreeBytes) {
  // The real free-space query: an area without a volume number has no answer.
  ScanHistory history(appData_.path().string());
  history.BeginHistoryEntry();
  const std::u16string folder = history.CurrentHistoryFolder();
  // Volume 0 gets no free-bytes answer, so 0 is stored. The reloaded history also has no query, so
  // it compares 0 with 0 and finds the entry.
  history.SaveHistoryEntry(0, 3, 63, 2000, 0, 2000, 10, 10, 0, folder, u"");
  ASSERT_EQ(history.entries().size(), 1u);
  EXPECT_EQ(+history.entries()[0].freeBytes, 0u);
  ScanHistory reloaded(appData_.path().string());
  HistoryEntry entry{};
  EXPECT_EQ(reloaded.FindDiskEntry(3, 63, 2000, 0, &entry), 1);
  EXPECT_EQ(reloaded.CurrentHistoryFolder(), folder);
}

TEST_F(ScanHistoryTest, TouchedImageIsNotResumed) {
  const fs::path image = appData_.path() / "card.img";
  // The image's contents are arbitrary; what the entry records and later compares is the file's
  // write time.
  WriteFileBytes(image, std::vector<uint8_t>(4096, 0xAB));
  const std::u16string imagePath = Utf8ToUtf16(image.string());
  std::u16string folder;
  {
    auto history = Open();
    history->BeginHistoryEntry();
    folder = history->CurrentHistoryFolder();
    fs::create_directories(Utf16ToUtf8(folder));
    history->SaveHistoryEntry(0, kImageDiskNumber, 0, 8, 0, 8, 4, 4, 1, folder, imagePath);
  }
  {
    auto history = Open();
    HistoryEntry entry{};
    EXPECT_EQ(history->FindImageEntry(imagePath, &entry), 1);
    // The save recorded the image's last-write time, which is nonzero for an existing file.
    EXPECT_NE(+entry.imageWriteTime, 0u);
    EXPECT_EQ(history->CurrentHistoryFolder(), folder);
    // The path is compared exactly.
    EXPECT_EQ(history->FindImageEntry(imagePath + u"x", &entry), 0);
  }
  // Moving the write time one second forward is enough. The lookup then fails, the folder is
  // deleted and the entry is dropped.
  fs::last_write_time(image, fs::last_write_time(image) + std::chrono::seconds(1));
  auto history = Open();
  HistoryEntry entry{};
  EXPECT_EQ(history->FindImageEntry(imagePath, &entry), 0);
  EXPECT_FALSE(fs::exists(Utf16ToUtf8(folder)));
  EXPECT_TRUE(history->entries().empty());
}

TEST_F(ScanHistoryTest, TruncatedFileLoadsOnlyWholeEntries) {
  struct Case {
    std::size_t size;
    uint64_t number;
    std::size_t entries;
  };
  // A file of number 7 and three entries, cut at various lengths.
  std::vector<uint8_t> full(8 + 3 * 1120, 0);
  full[0] = 7;
  // The first byte of each entry is the low byte of its disk number, which the loop reads back as
  // 10, 11 and 12.
  for (int i = 0; i < 3; ++i) full[8 + i * 1120] = static_cast<uint8_t>(10 + i);  // disk numbers
  // Below 8 bytes the number stays 0 and no entry loads. From 8 bytes on the number is read, and
  // only whole 1120-byte entries load, so 8 + 1119 gives none and 8 + 2 * 1120 + 500 gives two.
  const Case cases[] = {{0, 0, 0}, {5, 0, 0}, {8, 7, 0}, {8 + 1119, 7, 0},
                        {8 + 1120, 7, 1}, {8 + 2 * 1120 + 500, 7, 2}, {full.size(), 7, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    fs::create_directories(ScanLog());
    WriteFileBytes(Config(), std::vector<uint8_t>(full.begin(), full.begin() + c.size));
    auto history = Open();
    EXPECT_EQ(history->number(), c.number);
    ASSERT_EQ(history->entries().size(), c.entries);
    for (std::size_t i = 0; i < c.entries; ++i) EXPECT_EQ(+history->entries()[i].diskNumber, 10 + i);
  }
}

TEST_F(ScanHistoryTest, UnterminatedPathsAreCutAtTheirField) {
  std::vector<uint8_t> bytes(8 + 1120, 0);
  // Bytes 80 to 1119 of the entry, 1040 in all, hold the UTF-16 unit 'a' with no zero unit. Both
  // results coming back as 259 units show two 260-unit fields, each cut one unit short of its end.
  for (std::size_t i = 80; i < 1120; ++i) bytes[8 + i] = (i % 2 == 0) ? 'a' : 0;  // 'a' everywhere
  uint64_t number = 0;
  std::vector<HistoryEntry> entries;
  ParseHistoryFile(bytes.data(), bytes.size(), &number, &entries);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(std::u16string(entries[0].imagePath).size(), 259u);
  EXPECT_EQ(std::u16string(entries[0].historyFolder).size(), 259u);
}

// Makes every write past limit bytes fail part-way, as a full disk would.
class FileSizeLimit {
 public:
  // Lowers the soft file-size limit so that writes past it fail. SIGXFSZ is ignored, because by
  // default it would end the process, and the old handler is kept for the destructor.
  explicit FileSizeLimit(rlim_t limit) {
    getrlimit(RLIMIT_FSIZE, &old_);
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lower = old_;
    lower.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &lower);
  }
  // Restores the old limit and the old signal handler, undoing both changes the constructor made.
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldHandler_);
  }

 private:
  rlimit old_{};
  void (*oldHandler_)(int) = nullptr;
};

TEST_F(ScanHistoryTest, FailedSaveKeepsThePreviousConfig) {
  auto history = Open();
  SaveDiskScan(*history, 1);
  SaveDiskScan(*history, 2);
  const std::vector<uint8_t> before = ReadFileBytes(Config());
  ASSERT_EQ(before.size(), 8u + 2 * 1120u);

  {  // the third entry cannot be written completely
    // The limit falls 100 bytes into the third entry, so config.tmp can be written only in part.
    // The save must then give up and remove it, leaving config as it was.
    FileSizeLimit limit(8 + 2 * 1120 + 100);
    SaveDiskScan(*history, 3);
  }
  EXPECT_EQ(ReadFileBytes(Config()), before);
  EXPECT_FALSE(fs::exists(ScanLog() / "config.tmp"));

  // config.tmp cannot even be created
  fs::create_directory(ScanLog() / "config.tmp");
  // A directory named config.tmp makes creating the temporary file fail, and config must stay as
  // it was.
  SaveDiskScan(*history, 4);
  EXPECT_EQ(ReadFileBytes(Config()), before);
  fs::remove(ScanLog() / "config.tmp");

  auto reloaded = Open();
  EXPECT_EQ(reloaded->entries().size(), 2u);
  // BeginHistoryEntry took numbers 3 and 4 for the failed saves, but neither number reached the
  // file.
  EXPECT_EQ(reloaded->number(), 2u);
}

TEST_F(ScanHistoryTest, QuickScansInARowTakeTheNextNumbersAndClearLeftovers) {
  auto history = Open();
  SaveDiskScan(*history);  // number 1, with an entry
  // A leftover of number 2 from an earlier run: a folder with logs and an entry.
  const std::u16string leftover = history->FolderOfNumber(2);
  fs::create_directories(Utf16ToUtf8(leftover) + "deeper");
  std::ofstream(Utf16ToUtf8(leftover) + "Fast_old") << "old records";
  history->SaveHistoryEntry(u'\x02', 2, 0, 50, 0, 50, 50, 50, 3, leftover, u"");
  ASSERT_EQ(history->entries().size(), 2u);

  history->BeginHistoryEntry();
  // The next number after 1 is 2. Taking it clears the leftover folder, its nested content and its
  // entry before the scan uses the folder, and the entry of number 1 stays.
  EXPECT_EQ(history->number(), 2u);
  EXPECT_EQ(history->CurrentHistoryFolder(), leftover);
  EXPECT_FALSE(fs::exists(Utf16ToUtf8(leftover)));
  ASSERT_EQ(history->entries().size(), 1u);
  EXPECT_EQ(std::u16string(history->entries()[0].historyFolder), history->FolderOfNumber(1));

  history->BeginHistoryEntry();
  EXPECT_EQ(history->number(), 3u);
  EXPECT_EQ(history->CurrentHistoryFolder(), history->FolderOfNumber(3));
  // GiveBackNumber undoes the last BeginHistoryEntry, so the number is 2 again.
  history->GiveBackNumber();
  EXPECT_EQ(history->number(), 2u);
}

TEST_F(ScanHistoryTest, ResumedScanThatChangedItsOwnVolumeKeepsItsFolder) {
  auto history = Open();
  const std::u16string folder = SaveDiskScan(*history);
  HistoryEntry entry{};
  ASSERT_EQ(history->FindDiskEntry(1, 2048, 100000, u'\x01', &entry), 1);
  freeBytes_ -= 4096;  // its own logs took space on the scanned volume
  // Saving the same area again replaces its entry instead of adding one. It keeps the folder's log
  // and stores the new free bytes, so the following lookup still matches.
  history->SaveHistoryEntry(u'\x01', 1, 2048, 100000, 0, 100000, 900, 900, 20, folder, u"");
  EXPECT_TRUE(fs::exists(Utf16ToUtf8(folder) + "Pro_Ntfs_1"));
  ASSERT_EQ(history->entries().size(), 1u);
  EXPECT_EQ(+history->entries()[0].totalDone, 900u);
  EXPECT_EQ(+history->entries()[0].freeBytes, freeBytes_);
  EXPECT_EQ(history->FindDiskEntry(1, 2048, 100000, u'\x01', &entry), 1);
}

TEST_F(ScanHistoryTest, RemovalNeverDeletesOutsideTheScanLogFolder) {
  auto history = Open();
  const fs::path outside = appData_.path() / "Documents";
  fs::create_directories(outside);
  std::ofstream(outside / "thesis.odt") << "years of work";
  const std::u16string outsideFolder = Utf8ToUtf16(outside.string() + "/");
  // This path starts inside ScanLog but climbs out with "..", so its removal must spare the folder
  // outside just the same.
  const std::u16string dotted = Utf8ToUtf16(ScanLog().string() + "/../../Documents/");
  history->SaveHistoryEntry(u'\x01', 1, 0, 10, 0, 10, 1, 1, 1, outsideFolder, u"");
  history->SaveHistoryEntry(u'\x01', 2, 0, 10, 0, 10, 1, 1, 1, dotted, u"");
  history->RemoveHistoryEntry(outsideFolder);
  history->RemoveHistoryEntry(dotted);
  // Naming the ScanLog folder itself deletes neither it nor config.
  history->RemoveHistoryEntry(Utf8ToUtf16(ScanLog().string()));
  EXPECT_TRUE(history->entries().empty());
  EXPECT_TRUE(fs::exists(outside / "thesis.odt"));
  EXPECT_TRUE(fs::exists(Config()));
}

// Beside each log the folder holds its companions, a hidden name and a directory. Only the plain
// log name is returned; a directory does not count, and a missing folder or no match gives status
// 2.
TEST(FindLogInFolder, FindsTheLogByNamePart) {
  TempDir dir;
  for (const char* name : {".Fast_hidden", "Pro_Ntfs_3_Relation", "Pro_Ntfs_3", "Fast_1_DirInfo",
                           "Fast_1", "Fast_1_Relation"}) {
    std::ofstream(dir / name) << "x";
  }
  fs::create_directory(dir / "File_Type_folder");
  const std::u16string folder = Utf8ToUtf16(dir.path().string() + "/");
  struct Case {
    const char16_t* part;
    int status;
    const char16_t* name;
  };
  const Case cases[] = {{u"Fast_", 0, u"Fast_1"},
                        {u"Pro_Ntfs_", 0, u"Pro_Ntfs_3"},
                        {u"File_Type_", 2, u""},
                        {u"Pro_Fat_", 2, u""}};
  for (const Case& c : cases) {
    std::u16string name;
    EXPECT_EQ(FindLogInFolder(c.part, folder, &name), c.status) << Utf16ToUtf8(c.part);
    if (c.status == 0) {
      EXPECT_EQ(name, c.name);
    }
  }
  std::u16string name;
  EXPECT_EQ(FindLogInFolder(u"Fast_", folder + u"missing/", &name), 2);
}

}  // namespace
}  // namespace pellmoor
