// The folder view of the results page: folders from the entries' paths, with
// counts, children as the file list shows them, and tristate ticks shared
// with the type view.
#include <gtest/gtest.h>

#include <QHash>
#include <cstring>
#include <string>
#include <vector>

#include "app/workflow/checked_entries.h"
#include "app/workflow/extension_groups.h"
#include "app/workflow/file_list_model.h"
#include "app/workflow/folder_tree_model.h"
#include "app/workflow/type_tree_model.h"

namespace pellmoor::app {
namespace {

struct Found {
  const char* path;  // as the engine writes it
  const char* name;
  uint64_t size;
  bool folder = false;
  uint16_t drive = 1;
};

// Two targets: a camera card with nested folders, a folder entry of its own
// and a file at its top, and a second drive with one carved file (no path).
const std::vector<Found> kFound = {
    {"DCIM/100CANON/", "IMG_1.JPG", 100},   // 0
    {"DCIM/100CANON/", "IMG_2.JPG", 200},   // 1
    {"DCIM/", "index.html", 5},             // 2
    {"DCIM/101CANON/", "MVI_3.MOV", 1000},  // 3
    {"", "notes.txt", 7},                   // 4
    {"DCIM/", "Empty", 0, true},            // 5: a folder with nothing found in it
    {"", "f0001.jpg", 50, false, 2},        // 6
    {"DCIM/100CANON/", "IMG_4.jpg", 400},   // 7
};

std::vector<FileEntryRecord> Records() {
  std::vector<FileEntryRecord> records;
  for (std::size_t i = 0; i < kFound.size(); ++i) {
    FileEntryRecord r;
    std::memset(&r, 0, sizeof r);
    SetNameField(r.name, kFound[i].name);
    r.size = kFound[i].size;
    r.isFolder = kFound[i].folder ? 1 : 0;
    r.driveLetter = kFound[i].drive;
    r.recordIndex = static_cast<uint32_t>(i + 1);
    r.contentState = 1;
    r.modified = kFound[i].folder ? 133'000'000'000'000'000ULL : 0;
    records.push_back(r);
  }
  return records;
}

class FolderTreeTest : public testing::Test {
 protected:
  void SetUp() override {
    checked_.Reset(results_.size());
    tree_.Build(&results_, &checked_, [this](const FileEntryRecord& r) {
      ++pathCalls_[uint32_t{r.recordIndex}];  // a copy: the record is packed
      return QString::fromUtf8(kFound[r.recordIndex - 1].path);
    }, [](uint16_t drive) { return drive == 1 ? QStringLiteral("sdb1 (CAMERA)") : QString(); });
    files_.SetResults(&results_, &checked_);
    files_.SetFolderRows(&tree_);
    // As the results page does: a tick in the list redraws the tree.
    QObject::connect(&files_, &FileListModel::TicksChanged, [this] { tree_.RefreshTicks(); });
  }

  // The child node of `parent` whose caption starts with `name`.
  QModelIndex Child(const QModelIndex& parent, const QString& name) const {
    for (int row = 0; row < tree_.rowCount(parent); ++row) {
      const QModelIndex index = tree_.index(row, 0, parent);
      if (tree_.data(index, Qt::DisplayRole).toString().startsWith(name + " (")) return index;
    }
    return {};
  }
  std::vector<QString> Captions(const QModelIndex& parent) const {
    std::vector<QString> captions;
    for (int row = 0; row < tree_.rowCount(parent); ++row)
      captions.push_back(tree_.data(tree_.index(row, 0, parent), Qt::DisplayRole).toString());
    return captions;
  }
  std::vector<QString> FileRows() const {
    std::vector<QString> names;
    for (int row = 0; row < files_.rowCount(); ++row)
      names.push_back(files_.data(files_.index(row, kColumnName), Qt::DisplayRole).toString() + "|" +
                      files_.data(files_.index(row, kColumnType), Qt::DisplayRole).toString());
    return names;
  }
  Qt::CheckState State(const QModelIndex& node) const {
    return tree_.data(node, Qt::CheckStateRole).value<Qt::CheckState>();
  }
  void Show(const QModelIndex& node) { files_.ShowEntries(tree_.ChildRows(tree_.FolderAt(node))); }

  const std::vector<FileEntryRecord> results_ = Records();
  CheckedEntries checked_;
  FolderTreeModel tree_;
  FileListModel files_;
  QHash<uint32_t, int> pathCalls_;
};

TEST_F(FolderTreeTest, FoldersCountTheFilesBelowAndShowTheirChildren) {
  // Every entry's path was asked for exactly once.
  EXPECT_EQ(pathCalls_.size(), static_cast<qsizetype>(results_.size()));
  for (const int calls : pathCalls_) EXPECT_EQ(calls, 1);

  // A root per target: the named card, and the second drive by its number.
  EXPECT_EQ(Captions({}), (std::vector<QString>{"sdb1 (CAMERA) (6)", "#2 (1)"}));
  const QModelIndex card = tree_.index(0, 0);
  EXPECT_EQ(Captions(card), (std::vector<QString>{"DCIM (5)"}));
  const QModelIndex dcim = Child(card, "DCIM");
  // Subfolders by name; the folder entry made "Empty" although nothing lies in it.
  EXPECT_EQ(Captions(dcim), (std::vector<QString>{"100CANON (3)", "101CANON (1)", "Empty (0)"}));
  EXPECT_EQ(tree_.parent(Child(dcim, "100CANON")), dcim);
  EXPECT_EQ(tree_.parent(dcim), card);
  EXPECT_EQ(tree_.data(dcim, kRoleNodeName).toString(), "folder");

  // The file list: subfolders first as "folder" rows, then the files.
  Show(dcim);
  EXPECT_EQ(FileRows(), (std::vector<QString>{"100CANON|folder", "101CANON|folder", "Empty|folder",
                                               "index.html|html"}));
  EXPECT_EQ(files_.data(files_.index(0, kColumnPath), Qt::DisplayRole).toString(), "DCIM/");
  EXPECT_EQ(files_.data(files_.index(0, kColumnSize), Qt::DisplayRole).toString(), "");
  // The folder entry lends its times to its row.
  EXPECT_NE(files_.data(files_.index(2, kColumnModified), Qt::DisplayRole).toString(), FileTimeText(0));
  Show(card);
  EXPECT_EQ(FileRows(), (std::vector<QString>{"DCIM|folder", "notes.txt|txt"}));

  // Sorting by size keeps folders before files, and after them descending.
  Show(dcim);
  files_.sort(kColumnSize, Qt::DescendingOrder);
  EXPECT_EQ(FileRows().front(), "index.html|html");
  files_.sort(kColumnName, Qt::DescendingOrder);
  EXPECT_EQ(FileRows(), (std::vector<QString>{"index.html|html", "Empty|folder", "101CANON|folder",
                                               "100CANON|folder"}));
}

TEST_F(FolderTreeTest, TickingAFolderTicksEverythingBelowAndAgreesWithTheTypeView) {
  const ExtensionGroups groups = GroupByExtension(results_);
  TypeTreeModel types;
  types.Build(&groups, &results_, &checked_);
  const QModelIndex card = tree_.index(0, 0);
  const QModelIndex dcim = Child(card, "DCIM");
  const QModelIndex canon = Child(dcim, "100CANON");

  tree_.setData(canon, Qt::Checked, Qt::CheckStateRole);
  EXPECT_EQ(checked_.count(), 3u);
  EXPECT_EQ(checked_.bytes(), 700u);
  EXPECT_EQ(State(canon), Qt::Checked);
  EXPECT_EQ(State(dcim), Qt::PartiallyChecked);
  EXPECT_EQ(State(card), Qt::PartiallyChecked);
  EXPECT_EQ(State(tree_.index(1, 0)), Qt::Unchecked);  // the other target
  // The type view sees the same ticks: three of the four jpg files.
  types.RefreshTicks();
  const QModelIndex photo = types.CategoryIndex(FileCategory::kPhoto);
  EXPECT_EQ(types.data(types.index(0, 0, photo), Qt::CheckStateRole).value<Qt::CheckState>(), Qt::PartiallyChecked);

  // The type view ticks the last jpg (on the other target) and unticks nothing else.
  types.setData(types.index(0, 0, photo), Qt::Checked, Qt::CheckStateRole);
  tree_.RefreshTicks();
  EXPECT_EQ(State(tree_.index(1, 0)), Qt::Checked);
  EXPECT_EQ(State(dcim), Qt::PartiallyChecked);

  // A partly ticked folder row in the file list becomes fully ticked on a
  // click; "Select all" over folder rows ticks everything below them.
  Show(card);
  EXPECT_EQ(files_.data(files_.index(0, kColumnName), Qt::CheckStateRole).value<Qt::CheckState>(),
            Qt::PartiallyChecked);
  EXPECT_FALSE(files_.AllTicked());
  files_.setData(files_.index(0, kColumnName), Qt::PartiallyChecked, Qt::CheckStateRole);
  EXPECT_EQ(State(dcim), Qt::Checked);
  EXPECT_EQ(State(Child(dcim, "Empty")), Qt::Unchecked);  // nothing to tick
  EXPECT_FALSE(checked_.IsTicked(5));                       // folder entries are not files of a folder
  files_.SetAllTicked(true);
  EXPECT_TRUE(files_.AllTicked());
  EXPECT_EQ(State(card), Qt::Checked);
  EXPECT_EQ(checked_.count(), 7u);
  // Unticking the root leaves only the other target's file.
  tree_.setData(card, Qt::Unchecked, Qt::CheckStateRole);
  EXPECT_EQ(checked_.count(), 1u);
  EXPECT_TRUE(checked_.IsTicked(6));
}

// The page reads a big scan's folders in steps: the tree stays empty until
// the last one, ends as the whole build does, and a reset stops it.
TEST_F(FolderTreeTest, StepwiseBuildShowsNothingUntilTheLastStep) {
  FolderTreeModel stepped;
  auto path = [](const FileEntryRecord& r) { return QString::fromUtf8(kFound[r.recordIndex - 1].path); };
  stepped.BeginBuild(&results_, &checked_, path, {});
  EXPECT_FALSE(stepped.ContinueBuild(3));
  EXPECT_TRUE(stepped.building());
  EXPECT_EQ(stepped.rowCount(), 0);
  EXPECT_EQ(stepped.SetFolderTicked(0, true), 0u);  // nothing to tick yet
  EXPECT_FALSE(stepped.ContinueBuild(3));
  EXPECT_TRUE(stepped.ContinueBuild(3));
  EXPECT_TRUE(stepped.built());
  ASSERT_EQ(stepped.rowCount(), 2);
  EXPECT_EQ(stepped.data(stepped.index(1, 0), Qt::DisplayRole).toString(), "#2 (1)");
  const QModelIndex dcim = stepped.index(0, 0, stepped.index(0, 0));
  EXPECT_EQ(stepped.data(dcim, Qt::DisplayRole).toString(), "DCIM (5)");
  EXPECT_EQ(stepped.ChildRows(stepped.FolderAt(dcim)), tree_.ChildRows(tree_.FolderAt(Child(tree_.index(0, 0), "DCIM"))));

  stepped.BeginBuild(&results_, &checked_, path, {});
  EXPECT_FALSE(stepped.ContinueBuild(3));
  stepped.Reset();
  EXPECT_FALSE(stepped.building());
  EXPECT_TRUE(stepped.ContinueBuild(3));
  EXPECT_FALSE(stepped.built());
  EXPECT_EQ(stepped.rowCount(), 0);
}

}  // namespace
}  // namespace pellmoor::app
