// How the deep scan's combined listing leaves out carved files that only
// repeat a listed one, and how it sorts.

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "carving/carved_runs.h"
#include "engine/file_details.h"
#include "engine/scan_result_store.h"
#include "recovery/combined_listing.h"

namespace pellmoor {
namespace {

FileEntryRecord Record(const char* name, uint32_t sourceKind, uint64_t sector, bool folder = false) {
  FileEntryRecord r;
  std::memset(&r, 0, sizeof r);
  std::strncpy(r.name, name, sizeof r.name - 1);
  r.sourceKind = sourceKind;
  r.metaSector = sector;  // the tests' listed records start their data here
  r.isFolder = folder ? 1 : 0;
  return r;
}

std::vector<std::string> Names(const std::vector<FileEntryRecord>& records) {
  std::vector<std::string> names;
  for (const auto& r : records) names.emplace_back(r.name);
  return names;
}

TEST(CombinedListing, CarvedCopiesOfListedFilesAreLeftOut) {
  struct Case {
    const char* listed;
    const char* carved;
    bool kept;
  };
  const Case cases[] = {
      {"holiday.jpg", "100.jpg", false},  // the same file found twice
      {"HOLIDAY.JPG", "100.jpg", false},  // extensions compare without case
      {"IMG_0001.THM", "100.jpg", false},  // a camera thumbnail already listed
      {"notes.odt", "100.zip", false},    // a document that is a ZIP inside
      {"notes.txt", "100.zip", true},     // another type at the same place
      {"photo.png", "100.jpg", true},
      {"noextension", "100.jpg", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.listed) + " / " + c.carved);
    std::vector<FileEntryRecord> listed = {Record(c.listed, kSourceFatQuick, 100)};
    const std::vector<FileEntryRecord> carved = {Record(c.carved, kSourceCarving, 100),
                                                 Record("200.jpg", kSourceCarving, 200)};
    AppendNewCarvedFiles(carved, [](const FileEntryRecord& r) { return std::optional<uint64_t>(uint64_t{r.metaSector}); },
                         &listed);
    EXPECT_EQ(listed.size(), c.kept ? 3u : 2u);
    EXPECT_EQ(Names(listed).back(), "200.jpg");  // nothing listed there
  }
}

// A rebuilt record of a file the file system lists at the same place with
// the same size is dropped; the file system's entry stays.
TEST(CombinedListing, RebuiltCopiesOfListedFilesAreDropped) {
  struct Case {
    const char* what;
    uint32_t listedKind, rebuiltKind;
    uint64_t rebuiltStart, rebuiltSize;
    bool resident;  // data in the record: no start sector, the record is compared
    bool kept;
  };
  const Case cases[] = {
      {"same start and size", kSourceFatQuick, kSourceFatDeep, 100, 5000, false, false},
      {"other size", kSourceFatQuick, kSourceFatDeep, 100, 4096, false, true},
      {"other start", kSourceFatQuick, kSourceFatDeep, 108, 5000, false, true},
      {"same NTFS record, resident", kSourceNtfsQuick, kSourceNtfsDeep, 100, 5000, true, false},
      {"two rebuilt records", kSourceFatDeep, kSourceFatDeep, 100, 5000, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<FileEntryRecord> listed = {Record("a.jpg", c.listedKind, 100),
                                           Record("a.jpg", c.rebuiltKind, c.rebuiltStart),
                                           Record("folder", c.rebuiltKind, 100, true)};
    listed[0].size = 5000;
    listed[1].size = c.rebuiltSize;
    const bool resident = c.resident;
    DropRebuiltCopiesOfListedFiles(
        [resident](const FileEntryRecord& r) {
          return resident ? std::nullopt : std::optional<uint64_t>(uint64_t{r.metaSector});
        },
        &listed);
    ASSERT_EQ(listed.size(), c.kept ? 3u : 2u);
    const uint32_t keptKind = listed[0].sourceKind;  // packed fields: copied, never bound by reference
    const bool lastIsFolder = listed.back().isFolder;
    EXPECT_EQ(keptKind, c.listedKind);
    EXPECT_TRUE(lastIsFolder);  // folders are never dropped
  }
}

// Of two listed records with the same start, the later one's type counts.
// A rebuilt folder's file at the start of a carved one of its type takes the
// carver's verdict; a file system's own listing and other types do not.
TEST(CombinedListing, RebuiltFilesTakeTheCarvedVerdict) {
  struct Case {
    const char* name;
    uint32_t listedKind;
    uint64_t listedSize;
    const char* carvedName;
    uint32_t carvedState;
    bool carvedTwoPieces;
    uint32_t wantKind;   // of the record listed at that start afterwards
    uint32_t wantState;
  };
  const Case cases[] = {
      // Found in two pieces: the carved copy is listed under the rebuilt name.
      {"IMG_0018.JPG", kSourceFatDeep, 98000, "100.jpg", kContentAgrees, true, kSourceCarving, kContentAgrees},
      {"IMG_0018.JPG", kSourceExfatDeep, 98000, "100.jpg", kContentAgrees, true, kSourceCarving, kContentAgrees},
      // Broken at 45,056 bytes: a stretch of 98,000 runs into other data.
      {"IMG_0019.JPG", kSourceFatDeep, 98000, "100.jpg", kContentDamaged, false, kSourceFatDeep, kContentDamaged},
      // A stretch that ends before the break holds only the photo's own bytes.
      {"IMG_0019.JPG", kSourceFatDeep, 40000, "100.jpg", kContentDamaged, false, kSourceFatDeep, kContentAgrees},
      // The file system knows the file's clusters: its listing stands.
      {"IMG_0018.JPG", kSourceFatQuick, 98000, "100.jpg", kContentAgrees, true, kSourceFatQuick, kContentAgrees},
      {"IMG_0019.JPG", kSourceFatQuick, 98000, "100.jpg", kContentDamaged, false, kSourceFatQuick, kContentAgrees},
      // Another type starts there: each keeps its own.
      {"notes.txt", kSourceFatDeep, 98000, "100.jpg", kContentDamaged, false, kSourceFatDeep, kContentAgrees},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " kind " + std::to_string(c.listedKind));
    FileEntryRecord listedRecord = Record(c.name, c.listedKind, 100);
    listedRecord.size = c.listedSize;
    listedRecord.modified = 132'000'000'000'000'000;
    listedRecord.contentState = kContentAgrees;
    FileEntryRecord carvedRecord = Record(c.carvedName, kSourceCarving, 100);
    carvedRecord.size = c.carvedTwoPieces ? 98000 : 45056;
    carvedRecord.contentState = c.carvedState;
    if (c.carvedTwoPieces) StoreCarvedRuns(CarvedRuns{100, 88, 2080}, &carvedRecord);
    FileDetails said;
    said.taken = "2020-01-05 12:00:00";
    StoreFileDetails(&carvedRecord, said);
    std::vector<FileEntryRecord> listed = {listedRecord};
    AppendNewCarvedFiles({carvedRecord},
                         [](const FileEntryRecord& r) { return std::optional<uint64_t>(uint64_t{r.metaSector}); },
                         &listed);
    const FileEntryRecord& first = listed.front();
    EXPECT_EQ(uint32_t{first.sourceKind}, c.wantKind);
    EXPECT_EQ(uint32_t{first.contentState}, c.wantState);
    EXPECT_EQ(Names({first}).front(), c.name);
    EXPECT_EQ(uint64_t{first.modified}, uint64_t{listedRecord.modified});
    if (uint32_t{first.sourceKind} == kSourceCarving) {
      const CarvedRuns runs = CarvedRunsOf(first);
      EXPECT_EQ(runs.continuationSector, 2080u);
      EXPECT_EQ(runs.firstSectors, 88u);
      // What the photo says about itself stays with the copy under its new name.
      EXPECT_EQ(FileDetailsOf(first).taken, said.taken);
    }
  }
}

TEST(CombinedListing, LaterRecordAtTheSameStartDecides) {
  std::vector<FileEntryRecord> listed = {Record("a.jpg", kSourceNtfsQuick, 7),
                                         Record("b.png", kSourceNtfsDeep, 7)};
  const std::vector<FileEntryRecord> carved = {Record("7.jpg", kSourceCarving, 7),
                                               Record("7.png", kSourceCarving, 7)};
  AppendNewCarvedFiles(carved, [](const FileEntryRecord& r) { return std::optional<uint64_t>(uint64_t{r.metaSector}); },
                       &listed);
  EXPECT_EQ(Names(listed), (std::vector<std::string>{"a.jpg", "b.png", "7.jpg"}));
}

// The deep scan merges the lists of four engines into the one order.
TEST(CombinedListing, FilesComeBeforeFoldersByNameWithoutCaseStably) {
  std::vector<FileEntryRecord> entries = {
      Record("beta", kSourceFatQuick, 0, true), Record("b.txt", kSourceCarving, 1),
      Record("Alpha", kSourceFatQuick, 0, true), Record("A.txt", kSourceNtfsQuick, 2),
      Record("a.txt", kSourceFatQuick, 3)};
  SortListing(&entries);
  EXPECT_EQ(Names(entries), (std::vector<std::string>{"A.txt", "a.txt", "b.txt", "Alpha", "beta"}));
}

}  // namespace
}  // namespace pellmoor
