// The results page on plain widgets: its folder view over a big result list
// (the folders are read in slices while the window goes on working, ticks
// made meanwhile hold, and a new scan stops the reading of the last one),
// and the columns a result list calls for.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QHeaderView>
#include <QTreeView>
#include <cstdio>
#include <cstring>

#include "app/results_page.h"
#include "engine/file_details.h"
#include "gui/gui_support.h"

namespace pellmoor {
namespace {

std::vector<FileEntryRecord> ManyPhotos(std::size_t count) {
  std::vector<FileEntryRecord> results(count);
  for (std::size_t i = 0; i < count; ++i) {
    FileEntryRecord& r = results[i];
    std::memset(&r, 0, sizeof r);
    std::snprintf(r.name, sizeof r.name, "IMG_%06zu.jpg", i);
    r.driveLetter = 1;
    r.recordIndex = static_cast<uint32_t>(i + 1);
    r.contentState = 1;
    r.size = 1;
  }
  return results;
}

TEST(ResultsPageFolders, BigListsAreReadInSlicesAndANewScanStopsTheReading) {
  QWidget window;
  QTreeView tree(&window), list(&window);
  QCheckBox tickAll(&window);
  QLabel summary(&window);
  QPushButton recover(&window);
  QToolButton byType(&window), byFolder(&window);
  QWidget pagination(&window);
  app::CResultsPage::Controls controls;
  controls.typeTree = &tree;
  controls.fileList = &list;
  controls.tickAll = &tickAll;
  controls.summary = &summary;
  controls.recoverButton = &recover;
  controls.byType = &byType;
  controls.byFolder = &byFolder;
  controls.pagination = &pagination;
  app::CResultsPage page(controls, nullptr);

  constexpr std::size_t kEntries = 300'000;
  constexpr int kFolders = 100;
  std::size_t paths = 0;
  auto pathOf = [&paths](const FileEntryRecord& r) {
    ++paths;
    return QStringLiteral("Camera/%1/").arg(r.recordIndex % kFolders);
  };
  page.SetResults(ManyPhotos(kEntries), false, pathOf);
  byFolder.click();
  ASSERT_EQ(page.view(), app::CResultsPage::View::kByFolder);
  EXPECT_EQ(tree.model(), page.folderModel());
  // Ticked in the type view while the folders may still be read.
  page.treeModel()->setData(page.treeModel()->CategoryIndex(FileCategory::kPhoto), Qt::Checked,
                            Qt::CheckStateRole);
  ASSERT_TRUE(test::ProcessEventsUntil([&] { return page.folderModel()->built(); }));
  EXPECT_EQ(paths, kEntries);  // each entry's path asked for once

  app::FolderTreeModel* folders = page.folderModel();
  ASSERT_EQ(folders->rowCount(), 1);
  const QModelIndex root = folders->index(0, 0);
  EXPECT_EQ(folders->data(root, Qt::DisplayRole).toString(), "#1 (300000)");
  EXPECT_EQ(folders->data(root, Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);
  // The root is shown once read: its one folder, then that folder's hundred.
  EXPECT_EQ(tree.currentIndex(), root);
  ASSERT_EQ(page.fileModel()->rowCount(), 1);
  EXPECT_TRUE(page.fileModel()->IsFolderRow(0));
  tree.setCurrentIndex(folders->index(0, 0, root));
  EXPECT_EQ(page.fileModel()->rowCount(), kFolders);
  EXPECT_TRUE(pagination.isHidden());

  // A new listing while the last one's folders are read, then a new scan.
  page.SetResults(ManyPhotos(kEntries), false, pathOf);
  page.Clear();
  paths = 0;
  for (int round = 0; round < 20; ++round) QApplication::processEvents();
  EXPECT_FALSE(page.folderModel()->building());
  EXPECT_EQ(paths, 0u);
  EXPECT_EQ(page.folderModel()->rowCount(), 0);
  EXPECT_EQ(page.fileModel()->rowCount(), 0);
}

// The details column is shown for results that tell details (carved files
// with a date taken, an artist, a title), and kept out of the way otherwise.
TEST(ResultsPageColumns, DetailsColumnOnlyForResultsThatTellDetails) {
  QWidget window;
  QTreeView tree(&window), list(&window);
  QCheckBox tickAll(&window);
  QLabel summary(&window);
  QPushButton recover(&window);
  QToolButton byType(&window), byFolder(&window);
  app::CResultsPage::Controls controls;
  controls.typeTree = &tree;
  controls.fileList = &list;
  controls.tickAll = &tickAll;
  controls.summary = &summary;
  controls.recoverButton = &recover;
  controls.byType = &byType;
  controls.byFolder = &byFolder;
  app::CResultsPage page(controls, nullptr);
  auto pathOf = [](const FileEntryRecord&) { return QString(); };

  std::vector<FileEntryRecord> carved = ManyPhotos(3);
  for (FileEntryRecord& r : carved) r.sourceKind = kSourceCarving;
  page.SetResults(carved, false, pathOf);
  EXPECT_TRUE(list.header()->isSectionHidden(app::kColumnDetails));  // carved, but telling nothing

  StoreFileDetails(&carved[1], FileDetails{.taken = "2021-05-04 10:11:12", .camera = "Canon EOS 80D"});
  page.SetResults(carved, false, pathOf);
  EXPECT_FALSE(list.header()->isSectionHidden(app::kColumnDetails));
  EXPECT_GT(list.header()->sectionSize(app::kColumnDetails), 0);

  page.SetResults(ManyPhotos(3), false, pathOf);
  EXPECT_TRUE(list.header()->isSectionHidden(app::kColumnDetails));
}

}  // namespace
}  // namespace pellmoor
