/*
 * Tests the list-side models of the workflow: the condition a record shows, the file list's
 * sorting, ticking and row texts, the extension groups, the type tree and the set of ticked
 * entries. Each test builds records with Record, sizes a CheckedEntries with Reset, and hands both
 * by pointer to a model before using it. For the file list, ShowEntries then chooses which result
 * indices become rows, and sort, setData and SetAllTicked act only on those rows. Ticks are
 * written into the shared CheckedEntries, which keeps the count and byte total the tests check.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <cstring>
#include <string>
#include <vector>

#include "app/workflow/checked_entries.h"
#include "app/workflow/extension_groups.h"
#include "app/workflow/file_list_model.h"
#include "app/workflow/type_tree_model.h"
#include "engine/file_details.h"

namespace pellmoor::app {
namespace {

// Zeroes the whole record first, so padding and every field not set here are zero. Copying at most
// sizeof name - 1 bytes leaves the last byte as that zero, so even an overlong name stays
// terminated. Content state and drive letter are set to 1 for every record.
FileEntryRecord Record(const std::string& name, uint64_t size, bool folder = false, uint32_t index = 1,
                       uint64_t modified = 0) {
  FileEntryRecord r;
  std::memset(&r, 0, sizeof r);
  std::strncpy(r.name, name.c_str(), sizeof r.name - 1);
  r.size = size;
  r.isFolder = folder ? 1 : 0;
  r.recordIndex = index;
  r.contentState = 1;
  r.driveLetter = 1;
  r.modified = modified;
  return r;
}

// Reads names in displayed row order, so a sort result can be compared with a plain list.
std::vector<std::string> NamesInRows(const FileListModel& model) {
  std::vector<std::string> names;
  for (int row = 0; row < model.rowCount(); ++row) names.push_back(model.RecordAt(row)->name);
  return names;
}

// Indices 0..n-1, so that every record becomes a row.
std::vector<uint32_t> AllIndices(std::size_t n) {
  std::vector<uint32_t> all(n);
  for (std::size_t i = 0; i < n; ++i) all[i] = static_cast<uint32_t>(i);
  return all;
}

// FILETIME of a calendar day at midnight.
uint64_t Day(int year, int month, int day) {
  // FILETIME counts 100 ns ticks from 1601, and 11644473600 is the number of seconds from 1601 to
  // 1970, so Day(1970, 1, 1) gives 11644473600 * 10^7.
  const QDateTime t(QDate(year, month, day), QTime(0, 0), Qt::UTC);
  return (static_cast<uint64_t>(t.toSecsSinceEpoch()) + 11644473600ULL) * 10000000ULL;
}

// One sort to check: the column and direction clicked, and the names expected in row order.
struct SortCase {
  int column;
  Qt::SortOrder order;
  std::vector<std::string> expected;
};

// kNames is indexed by the column number, so its order must follow the column constants; column 2
// descending is named SizeDescending.
std::string SortCaseName(const testing::TestParamInfo<SortCase>& info) {
  static const char* const kNames[] = {"Name", "Path", "Size", "Type", "Modified", "Created", "Condition"};
  return std::string(kNames[info.param.column]) + (info.param.order == Qt::AscendingOrder ? "Ascending" : "Descending");
}

// What the condition column says of a record, in the order of what a person
// must know first: found without a name, a name its bytes deny, deleted.
TEST(FileListCondition, CarvedThenContradictedThenDeletedOrLive) {
  // Each case sets only the fields ConditionOf reads. The list is ordered by precedence: carving
  // beats deletion, and contradicted content beats deletion, except for folders.
  struct Case {
    uint32_t sourceKind;
    bool deleted, folder;
    ContentState content;
    FileCondition expected;
  };
  const Case cases[] = {
      {kSourceCarving, false, false, kContentAgrees, FileCondition::kCarved},
      {kSourceCarving, false, false, kContentDamaged, FileCondition::kDamaged},
      {kSourceFatQuick, true, false, kContentContradicts, FileCondition::kContradicts},
      {kSourceNtfsDeep, true, false, kContentAgrees, FileCondition::kDeleted},
      {kSourceFatDeep, false, false, kContentAgrees, FileCondition::kLive},
      {kSourceFatQuick, true, true, kContentContradicts, FileCondition::kDeleted},  // folders hold no bytes
  };
  for (const Case& c : cases) {
    // Value-initialised, so any field not set below is zero.
    FileEntryRecord r{};
    r.sourceKind = c.sourceKind;
    r.deleted = c.deleted;
    r.isFolder = c.folder;
    r.contentState = c.content;
    // The message prints the source and the deleted flag so a failing case can be told apart.
    EXPECT_EQ(ConditionOf(r), c.expected) << c.sourceKind << " " << c.deleted;
  }
}

class FileListSortTest : public testing::TestWithParam<SortCase> {};

TEST_P(FileListSortTest, SortsByTheClickedColumn) {
  // Mixed-case names, one folder, two files of equal size (a.txt before README in input order),
  // and C.pdf with a zero time that counts as none.
  const std::vector<FileEntryRecord> results = {
      Record("b.JPG", 300, false, 1, Day(2024, 9, 30)),  Record("Docs", 0, true, 2),
      Record("a.txt", 20, false, 3, Day(2024, 10, 1)),   Record("C.pdf", 4000, false, 4, 0),
      Record("README", 20, false, 5, Day(2023, 1, 2)),
  };
  // The tick set is sized to the results before the model is given it.
  CheckedEntries checked;
  checked.Reset(results.size());
  FileListModel model;
  model.SetResults(&results, &checked);
  model.ShowEntries(AllIndices(results.size()));
  model.sort(GetParam().column, GetParam().order);
  EXPECT_EQ(NamesInRows(model), GetParam().expected);
}

// Size ties keep a.txt before README in both directions, so the sort is stable. The type order
// reads "file" < "folder" < "jpg" < "pdf" < "txt". In the modified order, Docs and C.pdf both have
// time 0 and keep their input order.
INSTANTIATE_TEST_SUITE_P(
    Columns, FileListSortTest,
    testing::Values(
        // Names without regard to case.
        SortCase{kColumnName, Qt::AscendingOrder, {"a.txt", "b.JPG", "C.pdf", "Docs", "README"}},
        SortCase{kColumnName, Qt::DescendingOrder, {"README", "Docs", "C.pdf", "b.JPG", "a.txt"}},
        // Folders first when ascending, last when descending; equal sizes keep their order.
        SortCase{kColumnSize, Qt::AscendingOrder, {"Docs", "a.txt", "README", "b.JPG", "C.pdf"}},
        SortCase{kColumnSize, Qt::DescendingOrder, {"C.pdf", "b.JPG", "a.txt", "README", "Docs"}},
        // "file" for no extension, "folder" for folders, extensions without case.
        SortCase{kColumnType, Qt::AscendingOrder, {"README", "Docs", "b.JPG", "C.pdf", "a.txt"}},
        // By the time, not its text: 2024-9-30 comes before 2024-10-1; none first.
        SortCase{kColumnModified, Qt::AscendingOrder, {"Docs", "C.pdf", "README", "b.JPG", "a.txt"}}),
    SortCaseName);

// Ticks go through the model to the shared CheckedEntries, and TicksChanged fires only when a tick
// really changes.
TEST(FileListModel, TicksRowsAndKeepsTheSelectionSummary) {
  const std::vector<FileEntryRecord> results = {Record("a.jpg", 100, false, 1), Record("b.jpg", 50, false, 2),
                                                Record("c.png", 7, false, 3)};
  CheckedEntries checked;
  checked.Reset(results.size());
  FileListModel model;
  model.SetResults(&results, &checked);
  // Only a.jpg and b.jpg are rows; c.png is a result but not shown.
  model.ShowEntries({0, 1});
  int summaries = 0;
  QObject::connect(&model, &FileListModel::TicksChanged, [&] { ++summaries; });

  // Row 1 is b.jpg, so the tick adds one entry of 50 bytes.
  EXPECT_TRUE(model.setData(model.index(1, kColumnName), Qt::Checked, Qt::CheckStateRole));
  EXPECT_EQ(model.data(model.index(1, kColumnName), Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);
  EXPECT_EQ(checked.count(), 1u);
  EXPECT_EQ(checked.bytes(), 50u);
  EXPECT_FALSE(model.AllTicked());

  // Ticks only the rows on show: 100 + 50 = 150 bytes over two entries.
  model.SetAllTicked(true);
  EXPECT_TRUE(model.AllTicked());
  EXPECT_EQ(checked.count(), 2u);
  EXPECT_EQ(checked.bytes(), 150u);
  EXPECT_FALSE(checked.IsTicked(2));  // not on show, not ticked

  // Another group shown: its rows come up unticked, the ticks elsewhere stay.
  model.ShowEntries({2});
  EXPECT_EQ(model.data(model.index(0, kColumnName), Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Unchecked);
  EXPECT_EQ(checked.count(), 2u);
  model.SetAllTicked(false);  // nothing changes: no summary
  // Two signals came: one from setData and one from SetAllTicked(true). ShowEntries and the no-op
  // untick sent none.
  EXPECT_EQ(summaries, 2);
}

// Row text is checked both through the free functions and through the model's display role.
TEST(FileListModel, RowTexts) {
  FileEntryRecord file = Record("Photo.JPG", 1024, false, 1, Day(2024, 3, 7));
  FileEntryRecord folder = Record("DCIM", 0, true);
  FileEntryRecord bare = Record("README", 1023);
  EXPECT_EQ(FileTypeText(file), "JPG");
  EXPECT_EQ(FileTypeText(folder), "folder");
  EXPECT_EQ(FileTypeText(bare), "file");
  // Month and day have no leading zeros; a zero time gives the padded dashes.
  EXPECT_EQ(FileTimeText(file.modified), "2024-3-7 00:00:00");
  EXPECT_EQ(FileTimeText(0), "    ----    ");

  const std::vector<FileEntryRecord> results = {file, folder, bare};
  FileListModel model;
  // A null tick set is enough for showing rows.
  model.SetResults(&results, nullptr);
  model.ShowEntries({0, 1, 2});
  // 1024 bytes reads as 1.00 KB, and 1023 stays in bytes. A folder shows no size.
  EXPECT_EQ(model.data(model.index(0, kColumnSize), Qt::DisplayRole).toString(), "1.00 KB");
  EXPECT_EQ(model.data(model.index(1, kColumnSize), Qt::DisplayRole).toString(), "");
  EXPECT_EQ(model.data(model.index(2, kColumnSize), Qt::DisplayRole).toString(), "1023 Bytes");
}

// The details column shows what a carved file says about itself, and sorts by it.
TEST(FileListModel, DetailsOfCarvedFiles) {
  struct Case {
    const char* name;
    FileDetails details;
    const char* text;
  };
  // A photo joins its time and camera with a comma, and audio joins artist and title with an en
  // dash. A document with a title shows only the title. An archive falls back to its modified
  // time, and no details give empty text.
  const Case cases[] = {
      {"64.jpg", {.taken = "2021-05-04 10:11:12", .camera = "Canon EOS 80D"}, "2021-05-04 10:11:12, Canon EOS 80D"},
      {"136.mp3", {.artist = "Anna Berg", .title = "Morgenlied"}, "Anna Berg \u2013 Morgenlied"},
      {"288.docx", {.modified = "2023-05-03 09:30:00", .title = "Minutes"}, "Minutes"},
      {"304.zip", {.modified = "2024-08-15 17:05:00"}, "2024-08-15 17:05:00"},
      {"88.jpg", {}, ""},
  };
  std::vector<FileEntryRecord> results;
  for (const Case& c : cases) {
    FileEntryRecord record = Record(c.name, 100);
    record.sourceKind = kSourceCarving;
    // The details are stored into the record itself, where the model reads them.
    StoreFileDetails(&record, c.details);
    results.push_back(record);
  }
  FileListModel model;
  model.SetResults(&results, nullptr);
  model.ShowEntries({0, 1, 2, 3, 4});
  for (int row = 0; row < 5; ++row)
    EXPECT_EQ(model.data(model.index(row, kColumnDetails), Qt::DisplayRole).toString(),
              QString::fromUtf8(cases[row].text));
  // Sorting uses the details text: empty first, then digits before letters, so "2021…" < "2024…" <
  // "Anna…" < "Minutes".
  model.sort(kColumnDetails, Qt::AscendingOrder);
  EXPECT_EQ(NamesInRows(model), (std::vector<std::string>{"88.jpg", "64.jpg", "304.zip", "136.mp3", "288.docx"}));
}

// Extensions match in any case (setup.EXE). Content state 0 switches a file's icon to its error
// form, but a folder keeps folder.png.
TEST(FileListModel, IconsByTypeWithErrorFormForContradictedContent) {
  struct Case {
    const char* name;
    bool folder;
    uint32_t contentState;
    const char* icon;
  };
  const Case cases[] = {
      {"DCIM", true, 0, "folder.png"},      {"setup.EXE", false, 1, "exe.png"},
      {"a.jpeg", false, 1, "image.png"},    {"a.jpg", false, 0, "image_error.png"},
      {"song.mp3", false, 1, "music.png"},  {"clip.avi", false, 1, "video.png"},
      {"text.docx", false, 1, "doc.png"},   {"pack.7z", false, 1, "zip.png"},
      {"README", false, 1, "default.png"},  {"x.bin", false, 0, "default_error.png"},
  };
  for (const Case& c : cases) {
    FileEntryRecord r = Record(c.name, 1, c.folder);
    r.contentState = c.contentState;
    EXPECT_EQ(FileIconName(r), c.icon) << c.name;
  }
}

// Spellings merge into one lower-case group, such as JPEG into jpg and htm into html. A name with
// no extension, or ending in a dot, falls into "unknown".
TEST(ExtensionGroups, GroupsMergeSpellingsAndKeepCategories) {
  EXPECT_EQ(GroupOfName("photo.JPEG"), "jpg");
  EXPECT_EQ(GroupOfName("a.TIFF"), "tif");
  EXPECT_EQ(GroupOfName("b.docx"), "doc");
  EXPECT_EQ(GroupOfName("page.htm"), "html");
  EXPECT_EQ(GroupOfName("README"), "unknown");
  EXPECT_EQ(GroupOfName("trailing."), "unknown");
  EXPECT_EQ(CategoryOfGroup("jpg"), FileCategory::kPhoto);
  EXPECT_EQ(CategoryOfGroup("rm"), FileCategory::kAudio);  // audio and video: audio first
  EXPECT_EQ(CategoryOfGroup("doc"), FileCategory::kDocument);
  EXPECT_EQ(CategoryOfGroup("7z"), FileCategory::kArchive);
  EXPECT_EQ(CategoryOfGroup("unknown"), FileCategory::kOther);
  // The whole group name must match, so "p" does not match any longer name that contains it.
  EXPECT_EQ(CategoryOfGroup("p"), FileCategory::kOther);  // no substring matches
}

// Six records: jpg and JPEG merge into one group of two, and there is also png, mp3, xyz and a
// folder.
TEST(TypeTreeModel, CountsGroupsAndTicksWholeGroupsAndCategories) {
  const std::vector<FileEntryRecord> results = {
      Record("a.jpg", 1, false, 1), Record("b.JPEG", 2, false, 2), Record("c.png", 4, false, 3),
      Record("d.mp3", 8, false, 4), Record("DIR", 0, true, 5),      Record("e.xyz", 16, false, 6)};
  CheckedEntries checked;
  checked.Reset(results.size());
  const ExtensionGroups groups = GroupByExtension(results);
  ASSERT_EQ(groups.at("jpg").size(), 2u);
  TypeTreeModel tree;
  tree.Build(&groups, &results, &checked);

  // Only categories with files: photo, audio, other.
  ASSERT_EQ(tree.rowCount(), 3);
  const QModelIndex photo = tree.CategoryIndex(FileCategory::kPhoto);
  ASSERT_TRUE(photo.isValid());
  EXPECT_FALSE(tree.CategoryIndex(FileCategory::kVideo).isValid());
  EXPECT_EQ(tree.data(photo, kRoleNodeName).toString(), "NodePhoto");
  ASSERT_EQ(tree.rowCount(photo), 2);
  EXPECT_EQ(tree.data(tree.index(0, 0, photo), Qt::DisplayRole).toString(), "JPG (2)");
  EXPECT_EQ(tree.data(tree.index(1, 0, photo), Qt::DisplayRole).toString(), "PNG (1)");
  EXPECT_EQ(tree.data(tree.index(0, 0, photo), kRoleNodeName).toString(), "filetype");
  const QModelIndex other = tree.CategoryIndex(FileCategory::kOther);
  EXPECT_EQ(tree.data(tree.index(0, 0, other), Qt::DisplayRole).toString(), "XYZ Files (1)");

  // Ticking the JPG group ticks its two entries and leaves the photo category part ticked, because
  // png is still unticked.
  tree.setData(tree.index(0, 0, photo), Qt::Checked, Qt::CheckStateRole);
  EXPECT_EQ(checked.count(), 2u);
  EXPECT_EQ(tree.data(photo, Qt::CheckStateRole).value<Qt::CheckState>(), Qt::PartiallyChecked);
  // Ticking the category ticks png too: 3 entries, 1 + 2 + 4 = 7 bytes.
  tree.setData(photo, Qt::Checked, Qt::CheckStateRole);
  EXPECT_EQ(checked.count(), 3u);
  EXPECT_EQ(checked.bytes(), 7u);
  EXPECT_EQ(tree.data(photo, Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);
  // Unticking the category clears every tick, including those set through the group.
  tree.setData(photo, Qt::Unchecked, Qt::CheckStateRole);
  EXPECT_EQ(checked.count(), 0u);
}

// Keys put the drive in the top 16 bits above the record index. y (drive 1, index 2) comes first,
// then z (drive 1, index 5), then x (drive 2, index 9), whatever the ticking order.
TEST(CheckedEntries, RecoveryOrderFollowsTheKeyNotTheTicking) {
  std::vector<FileEntryRecord> results = {Record("x", 1, false, 9), Record("y", 1, false, 2),
                                          Record("z", 1, false, 5)};
  results[0].driveLetter = 2;  // a second target sorts after the first
  CheckedEntries checked;
  checked.Reset(results.size());
  checked.Set(results, 0, true);
  checked.Set(results, 2, true);
  checked.Set(results, 1, true);
  EXPECT_EQ(checked.InKeyOrder(results), (std::vector<uint32_t>{1, 2, 0}));
  EXPECT_EQ(EntryKey(results[0]) >> 48, 2u);
}

}  // namespace
}  // namespace pellmoor::app
