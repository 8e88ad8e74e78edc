// How the deep scan's combined listing leaves out carved files that only
// repeat a listed one, and how it sorts.

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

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
