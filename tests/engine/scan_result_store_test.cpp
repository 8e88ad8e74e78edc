/*
 * Tests ScanResultStore. It appends fixed 346-byte FileEntryRecords through a write buffer to a
 * log in the current history folder. Parent-to-child relations go to a _Relation text file, and
 * named folders go to a _DirInfo file of 268-byte entries. From these it answers child listings,
 * type listings, counts, ancestor walks and entry paths. The fixture opens a Fast_test log in a
 * new history folder for each test, and Add fills a record as an engine does. Other tests cover
 * reopening after damage, offsets past 2 GiB, sorting, progress, and an in-memory store that must
 * answer like the file-backed one.
 */
#include "engine/scan_result_store.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/scan_history.h"
#include "platform/codepage.h"
#include "support/test_support.h"

namespace pellmoor {
namespace {

namespace fs = std::filesystem;

// Scan logs of this program land in a temporary application-data folder; it is
// set before anything asks for the scan history.
const test::TempDir& AppData() {
  // Kept in a static, so the folder outlives every test, and kAppDataSet can read its path during
  // static initialization.
  static test::TempDir dir;
  return dir;
}
// Runs before any test body, so XDG_DATA_HOME already points into the temporary folder when
// ScanHistory::Instance is first used.
const bool kAppDataSet = [] {
  ::setenv("XDG_DATA_HOME", AppData().path().c_str(), 1);
  return true;
}();

// Reads a whole file as bytes; a file that cannot be opened gives an empty string.
std::string Text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class ScanResultStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets a new folder number, so no test reopens a Fast_test log left by another.
    ScanHistory::Instance().BeginHistoryEntry();  // a fresh history folder per test
    ASSERT_EQ(store_.OpenLog(u"Fast_test"), 0);
  }

  fs::path LogPath() const { return Utf16ToUtf8(store_.logPath()); }

  // Appends one record as an engine does and returns its index.
  uint32_t Add(ScanResultStore& store, const char* name, bool folder = false, uint32_t entryKey = 0,
               uint32_t contentState = 1) {
    FileEntryRecord* slot = store.AppendRecord();
    // Zeroed first so that every field the test does not set is 0. strncpy stops one byte short of
    // the field, so the name always ends in a zero.
    std::memset(slot, 0, sizeof(*slot));
    // recordCount already includes the slot just appended. The first record therefore gets index
    // 1, which fits the (index - 1) * 346 layout checked below.
    slot->recordIndex = store.recordCount();
    slot->isFolder = folder ? 1 : 0;
    slot->entryKey = entryKey;
    slot->contentState = contentState;
    slot->clusterBytes = 4096;
    std::strncpy(slot->name, name, sizeof(slot->name) - 1);
    return slot->recordIndex;
  }
  uint32_t Add(const char* name, bool folder = false, uint32_t entryKey = 0,
               uint32_t contentState = 1) {
    return Add(store_, name, folder, entryKey, contentState);
  }

  static std::vector<std::string> Names(const std::vector<FileEntryRecord>& records) {
    std::vector<std::string> names;
    for (const auto& r : records) names.emplace_back(r.name);
    return names;
  }

  ScanResultStore store_;
};

TEST_F(ScanResultStoreTest, TheTwoHundredAndFirstRecordWritesTheBuffer) {
  EXPECT_EQ(LogPath().parent_path().string() + "/",
            Utf16ToUtf8(ScanHistory::Instance().CurrentHistoryFolder()));
  for (int i = 0; i < 200; ++i) Add("f.txt");
  // The buffer holds 200 records. The 201st add writes the first 200, 200 * 346 = 69200 bytes, and
  // starts a new block with itself.
  EXPECT_EQ(fs::file_size(LogPath()), 0u);
  Add("g.txt");
  EXPECT_EQ(fs::file_size(LogPath()), 69200u);
  EXPECT_EQ(store_.recordCount(), 201u);
  // Flush writes the record still held in the buffer, which brings the file to 201 * 346 bytes.
  ASSERT_EQ(store_.Flush(), 0);
  EXPECT_EQ(fs::file_size(LogPath()), 201u * 346u);
  // Every record sits at (index - 1) * 346.
  const std::vector<uint8_t> bytes = test::ReadFileBytes(LogPath());
  FileEntryRecord last;
  std::memcpy(&last, bytes.data() + 200 * 346, sizeof(last));
  EXPECT_EQ(+last.recordIndex, 201u);
  EXPECT_STREQ(last.name, "g.txt");
}

TEST_F(ScanResultStoreTest, RelationFileRoundTrip) {
  for (int i = 1; i <= 7; ++i) Add(i == 3 ? "inner.txt" : "x.txt");
  // The expected text shows the key layout: MakeFolderKey(41, 1) is 1 * 2^32 + 41 = 4294967337,
  // and (5, 0) is plain 5.
  store_.AddRelation(MakeFolderKey(5, 0), 1, 0, nullptr);
  store_.AddRelation(MakeFolderKey(41, 1), 3, 0, nullptr);
  store_.AddRelation(MakeFolderKey(5, 0), 2, 0, nullptr);
  // A relation with a nonzero entry key and a name also records a folder in _DirInfo, giving one
  // 268-byte entry. The three relations without a name record none.
  store_.AddRelation(MakeFolderKey(5, 0), 7, 41, "Pictures");
  ASSERT_EQ(store_.Flush(), 0);
  // Groups come in key order, with children in the order they were added, each written as " | key
  // - [a,b]".
  const std::string expected = " | 5 - [1,2,7] | 4294967337 - [3]";
  EXPECT_EQ(Text(LogPath().string() + "_Relation"), expected);
  EXPECT_EQ(FormatRelations(store_.relations()), expected);
  EXPECT_EQ(fs::file_size(LogPath().string() + "_DirInfo"), 268u);
  store_.CloseLog();

  ScanResultStore reopened;
  ASSERT_EQ(reopened.OpenLog(u"Fast_test"), 0);
  // A fresh store on the same log reads the relations and folders back from the two companion
  // files.
  const std::map<FolderKey, std::vector<uint32_t>> want = {{5, {1, 2, 7}}, {4294967337ULL, {3}}};
  EXPECT_EQ(reopened.relations(), want);
  ASSERT_EQ(reopened.folders().size(), 1u);
  EXPECT_EQ(+reopened.folders()[0].entryKey, 41u);
  EXPECT_EQ(+reopened.folders()[0].recordIndex, 7u);
  EXPECT_STREQ(reopened.folders()[0].name, "Pictures");
  std::vector<FileEntryRecord> inner;
  // Key (41, 1) is the folder with entryKey 41 at depth 1, and its only child is record 3.
  ASSERT_EQ(reopened.ListChildren(MakeFolderKey(41, 1), &inner), 0);
  EXPECT_EQ(Names(inner), std::vector<std::string>{"inner.txt"});
}

TEST(RelationText, DamagedTextKeepsOnlyWellFormedGroups) {
  using Map = std::map<FolderKey, std::vector<uint32_t>>;
  const struct {
    const char* text;
    Map relations;
  } cases[] = {
      {"", {}},
      {" | 5 - [1,2,7]", {{5, {1, 2, 7}}}},
      {" | 5 - [1,2,7", {}},                              // cut before "]"
      {" | 5 - [1,2 | 6 - [3]", {{6, {3}}}},              // "]" missing, next group intact
      {" | 5 [1] | 6 - [3]", {{6, {3}}}},                 // " - [" missing
      {" | x - [1] | 6 - [3]", {{6, {3}}}},               // key not a number
      {" | 18446744073709551616 - [1]", {}},              // key past 64 bits
      {" | 5 - [1,x,,3,4294967296,0,2]", {{5, {1, 3, 2}}}},  // bad, empty, too large, zero
      {" | 5 - [-1294967296]", {{5, {3000000000u}}}},     // written as a signed number
      {" | 5 - [-0,-2147483649]", {}},
      {" | 5 - []", {}},
      {" | 5 - [1] | 5 - [2]", {{5, {1, 2}}}},
      {"garbage | 7 - [9]trailing | ", {{7, {9}}}},
      {" |  | 5 - [1]", {{5, {1}}}},
  };
  // Any group that cannot be read whole is skipped and the rest are kept. Children that are not
  // numbers, are empty, are zero or exceed 32 bits are dropped one by one. A negative child is
  // read as its 32-bit two's-complement value: -1294967296 + 2^32 = 3000000000. Values below -2^31
  // are dropped, and -0 is dropped because it is zero. A group left with no children vanishes, and
  // two groups of one key merge.
  for (const auto& c : cases) EXPECT_EQ(ParseRelations(c.text), c.relations) << c.text;
}

TEST_F(ScanResultStoreTest, DamagedCompanionFilesReopenWithoutStrayIndices) {
  Add("a.txt");
  Add("b.txt");
  Add("sub", true, 30);
  ASSERT_EQ(store_.Flush(), 0);
  store_.CloseLog();
  // Relations naming index 99 and index 4000000000, which no record has, and a last group cut
  // before its "]".
  std::ofstream(LogPath().string() + "_Relation", std::ios::trunc)
      << " | 5 - [1,99,2,3] | 6 - [4000000000] | 4294967326 - [1";
  {
    // Three 268-byte folder entries whose first 8 bytes hold entryKey and then recordIndex, with
    // names of 'N' and no zero, followed by 100 stray bytes.
    std::vector<uint8_t> folders(268 * 3 + 100, 'N');  // names without their zero
    const uint32_t fields[3][2] = {{30, 3}, {31, 0}, {32, 4}};  // index 0 and past the log
    for (int i = 0; i < 3; ++i) std::memcpy(folders.data() + i * 268, fields[i], 8);
    test::WriteFileBytes(LogPath().string() + "_DirInfo", folders);
  }
  // A torn last record from an interrupted write.
  { std::ofstream(LogPath(), std::ios::app | std::ios::binary) << std::string(100, 'z'); }

  ScanResultStore reopened;
  ASSERT_EQ(reopened.OpenLog(u"Fast_test"), 0);
  // Reopening drops the torn 100 bytes, so the log holds whole records only.
  EXPECT_EQ(reopened.recordCount(), 3u);
  EXPECT_EQ(fs::file_size(LogPath()), 3u * 346u);
  // Only indices 1 to 3 survive. The group of key 6 lost its only child, and the cut group is
  // discarded.
  const std::map<FolderKey, std::vector<uint32_t>> want = {{5, {1, 2, 3}}};
  EXPECT_EQ(reopened.relations(), want);
  ASSERT_EQ(reopened.folders().size(), 1u);
  // The unterminated name is cut to 259 bytes within its 260-byte field.
  EXPECT_EQ(std::strlen(reopened.folders()[0].name), 259u);
  std::vector<FileEntryRecord> children;
  // Asked with key 0, the store lists the children of key 5, the only group left.
  EXPECT_EQ(reopened.ListChildren(0, &children), 0);
  EXPECT_EQ(Names(children), (std::vector<std::string>{"a.txt", "b.txt", "sub"}));
  // A shorter text replaces the damaged one completely.
  ASSERT_EQ(reopened.Flush(), 0);
  EXPECT_EQ(Text(LogPath().string() + "_Relation"), " | 5 - [1,2,3]");
}

TEST_F(ScanResultStoreTest, PicturesThatContradictTheirExtensionAreHiddenButCounted) {
  const uint32_t root = 5;
  const struct {
    const char* name;
    uint32_t contentState;
    bool listed;
  } files[] = {
      {"broken.jpg", 0, false}, {"BROKEN2.JPG", 0, false}, {"good.jpg", 1, true},
      {"broken.txt", 0, true},  {"noext", 0, true},        {"broken.png", 0, false},
  };
  std::vector<std::string> listed;
  for (const auto& f : files) {
    store_.AddRelation(root, Add(f.name, false, 0, f.contentState), 0, nullptr);
    if (f.listed) listed.emplace_back(f.name);
  }
  // Sorted case-blind, the way the store orders files. No two names here differ only in case, so
  // the order of ties plays no part.
  std::sort(listed.begin(), listed.end(),
            [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });

  std::vector<FileEntryRecord> children;
  ASSERT_EQ(store_.ListChildren(root, &children), 0);
  EXPECT_EQ(Names(children), listed);
  std::vector<FileEntryRecord> pictures;
  // ListByExtension returns 1 when it completes. Pictures with contentState 0 and a jpg or png
  // extension are left out; broken.txt and noext with the same state are still listed.
  EXPECT_EQ(store_.ListByExtension(u"*.jpg|*.png", &pictures), 1);
  EXPECT_EQ(Names(pictures), std::vector<std::string>{"good.jpg"});
  uint32_t count = 0;
  ASSERT_EQ(store_.CountFilesBelow(root, &count), 0);
  // The count includes all six files, the hidden pictures among them.
  EXPECT_EQ(count, std::size(files));
}

TEST_F(ScanResultStoreTest, TypeFilters) {
  for (const char* name : {"a.jpg", "B.JPG", "c.png", "d.xyz", "noext", "e.doc", "f.", "g.jp",
                           "h.tar.gz", "i.ODS"}) {
    Add(name);
  }
  // A folder with a picture extension must never appear in a type listing.
  Add("folder.jpg", true, 9);
  const struct {
    const char16_t* filter;
    std::vector<std::string> names;
  } cases[] = {
      // "other": extensions of none of the lists, and names without one.
      {u"*.jpg|.other", {"a.jpg", "B.JPG", "d.xyz", "f.", "g.jp", "noext"}},
      {u"*.jpg", {"a.jpg", "B.JPG", "g.jp"}},  // items match by substring
      {u"*.JPG", {"a.jpg", "B.JPG", "g.jp"}},
      {u"*.gz|*.ods", {"h.tar.gz", "i.ODS"}},
      {u".other", {"d.xyz", "f.", "noext"}},
      {u"*.mp3", {}},
      {u"", {}},
  };
  for (const auto& c : cases) {
    std::vector<FileEntryRecord> out;
    EXPECT_EQ(store_.ListByExtension(c.filter, &out), 1);
    EXPECT_EQ(Names(out), c.names) << Utf16ToUtf8(c.filter);
    for (const auto& r : out) EXPECT_EQ(+r.isFolder, 0u);
  }
}

TEST_F(ScanResultStoreTest, TypeListingReportsProgressAndStopsOnRequest) {
  for (int i = 0; i < 450; ++i) Add(i % 2 ? "a.jpg" : "b.txt");
  struct Progress {
    std::vector<int> percents;
    int stopAt;
  } progress{{}, 2};
  store_.SetListCallback(
      [](void* context, int percent, int) {
        auto* p = static_cast<Progress*>(context);
        p->percents.push_back(percent);
        // A nonzero return stops the listing, and ListByExtension hands that value back unchanged.
        return static_cast<int>(p->percents.size()) == p->stopAt ? -9527 : 0;
      },
      &progress);
  std::vector<FileEntryRecord> out;
  EXPECT_EQ(store_.ListByExtension(u"*.jpg", &out), -9527);
  // Progress comes after each 200-record block of the 450 records: 200 * 100 / 450 gives 44, 400 *
  // 100 / 450 gives 88, and 100 follows at the end. The second report stops the run.
  EXPECT_EQ(progress.percents, (std::vector<int>{44, 88}));
  EXPECT_EQ(out.size(), 200u);  // two blocks of 200 records, half of them pictures

  // stopAt 0 never equals a count of at least 1, so the listing runs to the end; the percents
  // start empty again.
  progress = {{}, 0};
  out.clear();
  EXPECT_EQ(store_.ListByExtension(u"*.jpg", &out), 1);
  EXPECT_EQ(progress.percents, (std::vector<int>{44, 88, 100}));
  EXPECT_EQ(out.size(), 225u);
  // Odd i adds a.jpg and the index is i + 1, so every picture has an even index.
  for (const auto& r : out) EXPECT_EQ(r.recordIndex % 2, 0u);
}

TEST_F(ScanResultStoreTest, ChildrenComeFilesFirstByCaseInsensitiveName) {
  const FolderKey key = MakeFolderKey(12, 1);
  uint32_t key2 = 100;
  for (const auto& [name, folder] : std::vector<std::pair<const char*, bool>>{
           {"beta", true}, {"Zeta.txt", false}, {"a.txt", false}, {"Alpha", true},
           {"BETA.txt", false}, {"A.txt", false}, {"_under.txt", false}, {"\xC3\xA9t\xC3\xA9.txt", false}}) {
    // key2 gives each record its own entryKey, starting at 100, and every record becomes a child
    // of key.
    store_.AddRelation(key, Add(name, folder, key2++), 0, nullptr);
  }
  std::vector<FileEntryRecord> out;
  ASSERT_EQ(store_.ListChildren(key, &out), 0);
  // Equal names keep their order; "_" sorts before letters once they are
  // folded to lower case; bytes above 0x7F come last.
  EXPECT_EQ(Names(out), (std::vector<std::string>{"_under.txt", "a.txt", "A.txt", "BETA.txt",
                                                  "Zeta.txt", "\xC3\xA9t\xC3\xA9.txt", "Alpha",
                                                  "beta"}));
}

TEST_F(ScanResultStoreTest, AncestorsOfADeepFile) {
  // root (5,0) -> "docs" (40) -> "2024" (41) -> "q1" (42, added without a name) -> report.pdf
  const uint32_t docs = Add("docs", true, 40);
  store_.AddRelation(MakeFolderKey(5, 0), docs, 40, "docs");
  const uint32_t year = Add("2024", true, 41);
  store_.AddRelation(MakeFolderKey(40, 1), year, 41, "2024");
  for (int i = 0; i < 300; ++i) Add("filler.bin");  // the unnamed folder lies past the first block
  const uint32_t quarter = Add("q1", true, 42);
  // Added with a null name, so no folder record names key 42. The walk below must still report q1
  // by name and index.
  store_.AddRelation(MakeFolderKey(41, 2), quarter, 42, nullptr);
  const uint32_t report = Add("report.pdf");
  store_.AddRelation(MakeFolderKey(42, 3), report, 0, nullptr);

  FileEntryRecord file{};
  file.recordIndex = report;
  // Run once with the last records still in the buffer and once after Flush, so both ways of
  // reading back give the same chain.
  for (bool flushed : {false, true}) {
    SCOPED_TRACE(flushed ? "from the log" : "from the write buffer");
    if (flushed) {
      ASSERT_EQ(store_.Flush(), 0);
    }
    std::vector<FileEntryRecord> out;
    ASSERT_EQ(store_.CollectAncestors(file, &out), 0);
    EXPECT_EQ(Names(out), (std::vector<std::string>{"q1", "2024", "docs"}));
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(+out[0].recordIndex, quarter);
    EXPECT_EQ(+out[1].recordIndex, year);
    EXPECT_EQ(+out[2].recordIndex, docs);
  }

  // A parent that no folder record knows gives 87 and the ancestors found so far.
  FileEntryRecord lost{};
  lost.recordIndex = Add("lost.txt");
  store_.AddRelation(MakeFolderKey(99, 2), lost.recordIndex, 0, nullptr);
  std::vector<FileEntryRecord> out;
  EXPECT_EQ(store_.CollectAncestors(lost, &out), 87);
  EXPECT_TRUE(out.empty());
}

TEST_F(ScanResultStoreTest, AncestorLoopsEnd) {
  // Two folders that name each other as parent, below a separate root list.
  store_.AddRelation(MakeFolderKey(1, 0), Add("top", true, 1), 1, "top");
  const uint32_t a = Add("a", true, 60);
  const uint32_t b = Add("b", true, 61);
  store_.AddRelation(MakeFolderKey(61, 3), a, 60, "a");
  store_.AddRelation(MakeFolderKey(60, 4), b, 61, "b");
  const uint32_t self = Add("self", true, 62);
  store_.AddRelation(MakeFolderKey(62, 2), self, 62, "self");
  FileEntryRecord start{};
  start.recordIndex = a;
  std::vector<FileEntryRecord> out;
  // a and b name each other as parent. The walk from a yields b and then ends with 87 instead of
  // visiting a again, so it cannot circle.
  EXPECT_EQ(store_.CollectAncestors(start, &out), 87);
  EXPECT_EQ(Names(out), std::vector<std::string>{"b"});
  start.recordIndex = self;
  out.clear();
  // A folder whose relation names itself as parent ends the walk at once, with 0 and nothing
  // collected.
  EXPECT_EQ(store_.CollectAncestors(start, &out), 0);
  EXPECT_TRUE(out.empty());

  // Counting below a looping pair ends as well.
  uint32_t count = 0;
  // Only that the call returns matters here; the count is not checked.
  EXPECT_EQ(store_.CountFilesBelow(MakeFolderKey(61, 3), &count), 0);
}

TEST_F(ScanResultStoreTest, CountFilesBelowWalksEveryLevel) {
  const uint32_t sub = Add("sub", true, 20);
  store_.AddRelation(MakeFolderKey(5, 0), sub, 20, "sub");
  store_.AddRelation(MakeFolderKey(5, 0), Add("top.txt"), 0, nullptr);
  const uint32_t deeper = Add("deeper", true, 21);
  store_.AddRelation(MakeFolderKey(20, 1), deeper, 21, "deeper");
  for (int i = 0; i < 3; ++i) store_.AddRelation(MakeFolderKey(21, 2), Add("d.txt"), 0, nullptr);
  // Same entryKey at another depth belongs to another folder.
  store_.AddRelation(MakeFolderKey(21, 5), Add("elsewhere.txt"), 0, nullptr);
  const struct {
    FolderKey key;
    uint32_t count;
  } cases[] = {{0, 4}, {MakeFolderKey(5, 0), 4}, {MakeFolderKey(20, 1), 3},
               {MakeFolderKey(21, 2), 3}, {MakeFolderKey(1234, 0), 0}};
  for (const auto& c : cases) {
    // Starting at 99 shows that the call overwrites the count, with 0 as well.
    uint32_t count = 99;
    EXPECT_EQ(store_.CountFilesBelow(c.key, &count), 0);
    EXPECT_EQ(count, c.count) << c.key;
  }
}

TEST_F(ScanResultStoreTest, ReopenedLogGoesOnAtItsTruePosition) {
  for (int i = 0; i < 250; ++i) Add("old.txt");
  store_.AddRelation(5, 250, 0, nullptr);
  // Closing writes the 50 records still in the buffer, so the reopened store finds all 250 in the
  // file.
  store_.CloseLog();

  ScanResultStore reopened;
  ASSERT_EQ(reopened.OpenLog(u"Fast_test"), 0);
  EXPECT_EQ(reopened.recordCount(), 250u);
  const uint32_t added = Add(reopened, "new.txt");
  // Numbering carries on from the record count found in the file.
  EXPECT_EQ(added, 251u);
  reopened.AddRelation(5, added, 0, nullptr);
  std::vector<FileEntryRecord> out;
  ASSERT_EQ(reopened.ListChildren(5, &out), 0);  // one record still in the buffer
  // new.txt sorts before old.txt, and it is listed while still in the buffer.
  EXPECT_EQ(Names(out), (std::vector<std::string>{"new.txt", "old.txt"}));
  ASSERT_EQ(reopened.Flush(), 0);
  EXPECT_EQ(fs::file_size(LogPath()), 251u * 346u);
  out.clear();
  ASSERT_EQ(reopened.ListChildren(5, &out), 0);
  ASSERT_EQ(out.size(), 2u);
  // After Flush the new record is read from the file at offset (251 - 1) * 346.
  EXPECT_EQ(+out[0].recordIndex, 251u);
}

TEST_F(ScanResultStoreTest, LogsPast2GiBArePositionedBy64BitOffsets) {
  store_.CloseLog();
  // A sparse log of 6.3 million records (2.18 GB) stands in for a long scan.
  const uint32_t existing = 6'300'000;
  // Truncate grows the file sparsely to 6,300,000 * 346 = 2,179,800,000 bytes, which is past 2^31
  // - 1 = 2,147,483,647. Record offsets therefore need 64 bits.
  ASSERT_EQ(::truncate(LogPath().c_str(), static_cast<off_t>(uint64_t{existing} * 346)), 0);
  ScanResultStore big;
  ASSERT_EQ(big.OpenLog(u"Fast_test"), 0);
  ASSERT_EQ(big.recordCount(), existing);
  uint32_t last = 0;
  // The 201st add writes the first 200 new records at offsets past 2^31, and far.txt stays in the
  // buffer until Flush.
  for (int i = 0; i < 201; ++i) last = Add(big, i == 200 ? "far.txt" : "near.txt");
  EXPECT_EQ(last, existing + 201);
  big.AddRelation(5, last, 0, nullptr);
  // existing + 1 is near.txt, the first new record. Sorting puts far.txt first, and its index must
  // come back as last.
  big.AddRelation(5, existing + 1, 0, nullptr);
  ASSERT_EQ(big.Flush(), 0);
  EXPECT_EQ(fs::file_size(LogPath()), (uint64_t{existing} + 201) * 346);
  std::vector<FileEntryRecord> out;
  ASSERT_EQ(big.ListChildren(5, &out), 0);
  EXPECT_EQ(Names(out), (std::vector<std::string>{"far.txt", "near.txt"}));
  EXPECT_EQ(+out[0].recordIndex, last);
  big.CloseLog();
  // The large file is removed so it does not stay in the temporary folder.
  fs::remove(LogPath());
}

TEST_F(ScanResultStoreTest, EmptyMapListsNothing) {
  std::vector<FileEntryRecord> out;
  EXPECT_EQ(store_.ListChildren(0, &out), 0);
  EXPECT_TRUE(out.empty());
  uint32_t count = 7;
  EXPECT_EQ(store_.CountFilesBelow(0, &count), 0);
  EXPECT_EQ(count, 0u);
  // A finished listing returns 1 even when nothing matches.
  EXPECT_EQ(store_.ListByExtension(u"*.jpg|.other", &out), 1);
  EXPECT_TRUE(out.empty());
  FileEntryRecord record{};
  record.recordIndex = 1;
  // With no relations there are no ancestors to collect, and the call returns 0.
  EXPECT_EQ(store_.CollectAncestors(record, &out), 0);
  EXPECT_TRUE(out.empty());
}

TEST_F(ScanResultStoreTest, NamesWithoutTheirZeroAreReadWithinTheField) {
  FileEntryRecord* slot = store_.AppendRecord();
  std::memset(slot, 'a', sizeof(*slot));  // every byte set, the name has no zero
  slot->isFolder = 0;
  slot->contentState = 1;
  slot->recordIndex = store_.recordCount();
  // Whatever the reader takes as the extension, no list holds it, so the record falls under other.
  std::memcpy(slot->name + 250, ".xyz", 4);
  store_.AddRelation(5, 1, 0, nullptr);
  ASSERT_EQ(store_.Flush(), 0);
  std::vector<FileEntryRecord> out;
  ASSERT_EQ(store_.ListChildren(5, &out), 0);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(strnlen(out[0].name, 260), 259u);
  out.clear();
  EXPECT_EQ(store_.ListByExtension(u".other", &out), 1);
  ASSERT_EQ(out.size(), 1u);
  // The record a listing returns ends its name with a zero in the field's last byte.
  EXPECT_EQ(+out[0].name[259], 0);
  // A folder name that fills its field is cut at a character boundary.
  std::string longName(258, 'b');
  // 258 'b' plus two two-byte characters makes 262 bytes. The field keeps at most 259, and the
  // first two-byte character would end at byte 260, so both characters are dropped.
  longName += "\xC3\xA9\xC3\xA9";
  store_.AddRelation(6, 1, 1, longName.c_str());
  EXPECT_EQ(std::string(store_.folders().back().name), std::string(258, 'b'));
}

// The same scan kept in memory answers every listing as the log does, across
// the write buffer's block boundary, and leaves no file behind.
TEST_F(ScanResultStoreTest, InMemoryStoreAnswersAsTheLog) {
  ScanResultStore memory;
  ASSERT_EQ(memory.OpenInMemory(), 0);
  EXPECT_TRUE(memory.logPath().empty());
  for (ScanResultStore* store : {&store_, &memory}) {
    const uint32_t docs = Add(*store, "docs", true, 40);
    store->AddRelation(MakeFolderKey(5, 0), docs, 40, "docs");
    for (int i = 0; i < 450; ++i) {
      const char* names[] = {"a.jpg", "b.txt", "c.xyz", "noext"};
      // Every seventh picture contradicts its extension: hidden, but counted.
      const uint32_t index = Add(*store, names[i % 4], false, 0, i % 7 == 0 ? kContentContradicts : 1);
      store->AddRelation(MakeFolderKey(40, 1), index, 0, nullptr);
    }
    const uint32_t inner = Add(*store, "inner", true, 41);  // a folder added without a name
    store->AddRelation(MakeFolderKey(40, 1), inner, 41, nullptr);
    const uint32_t deep = Add(*store, "deep.pdf");
    store->AddRelation(MakeFolderKey(41, 2), deep, 0, nullptr);
  }
  // Both stores numbered their records the same way, so the indices used below agree.
  ASSERT_EQ(memory.recordCount(), store_.recordCount());

  for (bool flushed : {false, true}) {
    SCOPED_TRACE(flushed ? "flushed" : "partly in the write buffer");
    if (flushed) {
      ASSERT_EQ(store_.Flush(), 0);
      ASSERT_EQ(memory.Flush(), 0);
    }
    // Key 0 asks for the top level; the other two keys are docs and the unnamed inner folder.
    for (FolderKey key : {FolderKey{0}, MakeFolderKey(40, 1), MakeFolderKey(41, 2)}) {
      std::vector<FileEntryRecord> fromLog, fromMemory;
      ASSERT_EQ(store_.ListChildren(key, &fromLog), 0);
      ASSERT_EQ(memory.ListChildren(key, &fromMemory), 0);
      EXPECT_EQ(Names(fromMemory), Names(fromLog));
      uint32_t logCount = 0, memoryCount = 0;
      ASSERT_EQ(store_.CountFilesBelow(key, &logCount), 0);
      ASSERT_EQ(memory.CountFilesBelow(key, &memoryCount), 0);
      EXPECT_EQ(memoryCount, logCount);
    }
    for (const char16_t* filter : {u"*.jpg", u".other", u"*.txt|*.pdf"}) {
      std::vector<FileEntryRecord> fromLog, fromMemory;
      EXPECT_EQ(store_.ListByExtension(filter, &fromLog), 1);
      EXPECT_EQ(memory.ListByExtension(filter, &fromMemory), 1);
      EXPECT_EQ(Names(fromMemory), Names(fromLog)) << Utf16ToUtf8(filter);
      EXPECT_FALSE(fromMemory.empty());
    }
    FileEntryRecord file{};
    // The last record is deep.pdf, whose folder path runs through docs and the unnamed inner
    // folder.
    file.recordIndex = store_.recordCount();
    char16_t logPath[260], memoryPath[260];
    ASSERT_EQ(store_.EntryPath(file, logPath, 260), 0);
    ASSERT_EQ(memory.EntryPath(file, memoryPath, 260), 0);
    EXPECT_EQ(Utf16ToUtf8(memoryPath), "docs/inner/");
    EXPECT_EQ(Utf16ToUtf8(memoryPath), Utf16ToUtf8(logPath));
  }
  memory.CloseLog();
  // Only the file-backed log and its two companions are in the history folder.
  const fs::path folder = LogPath().parent_path();
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator{}), 3);
}

// The listing handed over entry by entry is the sorted listing, over several
// read-back batches, each entry with the path a front end shows ("/" for a
// "\\" in a name).
TEST_F(ScanResultStoreTest, VisitedListingIsTheSortedListingWithItsShownPaths) {
  ScanResultStore memory;
  ASSERT_EQ(memory.OpenInMemory(), 0);
  struct Folder {
    const char* name;
    uint32_t key;
  };
  // A name with a backslash and a name with bytes above 0x7F test how the shown path is built.
  const Folder folders[] = {{"Docs", 40}, {"a\\b", 41}, {"\xC3\x9Cber", 42}};
  for (const Folder& folder : folders) {
    const uint32_t index = Add(memory, folder.name, true, folder.key);
    memory.AddRelation(MakeFolderKey(5, 0), index, folder.key, folder.name);
  }
  // Names that sort only by their case-blind text and then by log order.
  const char* names[] = {"IMG.jpg", "img.JPG", "b.txt", "A.txt", "noext", "c.xyz"};
  std::vector<FileEntryRecord> expected;
  // Four of the six names match the filter, so 40000 entries are visited, more than 2 * 16384 =
  // 32768.
  for (uint32_t i = 0; i < 60000; ++i) {
    const uint32_t folder = folders[i % 3].key;
    const uint32_t index = Add(memory, names[(i / 3) % 6]);
    memory.AddRelation(MakeFolderKey(folder, 1), index, 0, nullptr);
  }
  ASSERT_EQ(memory.Flush(), 0);
  ASSERT_EQ(memory.ListByExtension(u"*.jpg|*.txt", &expected), 1);
  // The reference order: the files of the log in its order, sorted as every listing is.
  std::vector<FileEntryRecord> inLogOrder = expected;
  // Sorting by index first puts ties in log order, which SortListing keeps.
  std::sort(inLogOrder.begin(), inLogOrder.end(),
            [](const FileEntryRecord& a, const FileEntryRecord& b) { return a.recordIndex < b.recordIndex; });
  SortListing(&inLogOrder);
  ASSERT_GT(inLogOrder.size(), 2u * 16384) << "more than two read-back batches";

  struct Collect final : ListedEntryVisitor {
    std::vector<std::pair<uint32_t, std::string>> seen;
    int Visit(const FileEntryRecord& entry, std::string_view folderPath) override {
      seen.emplace_back(uint32_t{entry.recordIndex}, std::string(folderPath));
      return 0;
    }
  } visitor;
  ASSERT_EQ(memory.VisitByExtension(u"*.jpg|*.txt", visitor), 1);
  ASSERT_EQ(visitor.seen.size(), inLogOrder.size());
  for (std::size_t i = 0; i < inLogOrder.size(); ++i) {
    ASSERT_EQ(visitor.seen[i].first, uint32_t{inLogOrder[i].recordIndex}) << "at " << i;
    char16_t path[260];
    ASSERT_EQ(memory.EntryPath(inLogOrder[i], path, 260), 0);
    std::string shown = Utf16ToUtf8(path);
    // The visitor shows '/' where EntryPath gives a backslash, so the reference path is converted
    // before the comparison.
    std::replace(shown.begin(), shown.end(), '\\', '/');
    ASSERT_EQ(visitor.seen[i].second, shown) << "at " << i;
  }
  EXPECT_EQ(visitor.seen[1].second, "a/b/");
  EXPECT_EQ(visitor.seen[2].second, "\xC3\x9Cber/");
}

TEST(ScanResultStoreOpen, FailsWithTheSystemStatus) {
  // A file where the history folder should be makes the folder impossible to create.
  ScanHistory& history = ScanHistory::Instance();
  history.BeginHistoryEntry();
  const std::string folder = Utf16ToUtf8(history.CurrentHistoryFolder());
  fs::create_directories(fs::path(folder).parent_path().parent_path());
  // The folder path ends in '/', so its parent_path is the numbered folder itself. A file now
  // takes that folder's place, while ScanLog above it was created.
  std::ofstream(fs::path(folder).parent_path()) << "in the way";
  ScanResultStore store;
  EXPECT_NE(store.OpenLog(u"Fast_x"), 0);
  // Flush on a store whose open failed returns 0.
  EXPECT_EQ(store.Flush(), 0);
  // Removes the blocking file so that later use of this history folder can succeed.
  fs::remove(fs::path(folder).parent_path());
}

}  // namespace
}  // namespace pellmoor
