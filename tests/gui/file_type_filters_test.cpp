// The file-type filters through the main window: the start page's category
// boxes tick whole groups of formats and gate "BtnStart"; the ticked formats
// decide what a scan of the demo image lists and how the type tree shows it.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QToolButton>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/file_type_filters.h"
#include "app/main_wnd.h"
#include "app/results_page.h"
#include "gui/gui_support.h"

namespace pellmoor {
namespace {

class FileTypeFiltersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::UseShippedLanguages(config_.path());
    window_ = std::make_unique<app::CMainWnd>();
    ASSERT_TRUE(window_->Create());
    window_->show();
  }

  QCheckBox* Box(const char* name) const { return window_->FindControl<QCheckBox>(name); }
  QList<QCheckBox*> Options(const char* group) const {
    return window_->FindControl<QGroupBox>(group)->findChildren<QCheckBox*>();
  }
  // How many format boxes of a group are ticked, and how many it has.
  std::pair<int, int> Ticked(const char* group) const {
    int ticked = 0;
    for (QCheckBox* box : Options(group)) ticked += box->isChecked();
    return {ticked, static_cast<int>(Options(group).size())};
  }
  void Click(const char* name) { window_->SendNotify("click", window_->FindControl(name)); }

  bool ScanDemoImage() {
    Click("BtnDeletedRecovery");
    window_->AddImageTarget(QString::fromStdString(std::filesystem::path(PELLMOOR_DEMO_IMAGE).string()));
    Click("BtnScan");
    return test::ProcessEventsUntil([this] { return window_->CurrentPage() == app::kPageResults; });
  }
  // Leaves the file-type page for the results as the tab does.
  bool ShowResultsByTab() {
    window_->FindControl<QToolButton>("TabRecover")->setChecked(true);
    return test::ProcessEventsUntil([this] { return window_->CurrentPage() == app::kPageResults; });
  }

  // "NodePhoto: JPEG (1)" for every group node of the type tree.
  std::vector<std::string> Tree() const {
    std::vector<std::string> rows;
    app::TypeTreeModel* tree = window_->ResultsPage()->treeModel();
    for (int c = 0; c < tree->rowCount(); ++c) {
      const QModelIndex category = tree->index(c, 0);
      for (int g = 0; g < tree->rowCount(category); ++g)
        rows.push_back((category.data(app::kRoleNodeName).toString() + ": " +
                        tree->index(g, 0, category).data().toString()).toStdString());
    }
    return rows;
  }

  test::TempDir config_;
  std::unique_ptr<app::CMainWnd> window_;
};

TEST_F(FileTypeFiltersTest, CategoryBoxesTickWholeGroupsAndGateTheStartButton) {
  auto* all = Box("ChkRecoverAll");
  auto* photo = Box("ChkPhoto");
  auto* music = Box("ChkMusic");
  auto* start = window_->FindControl<QPushButton>("BtnStart");
  ASSERT_TRUE(all && photo && music && start);
  // Everything ticked at first: a default run finds everything.
  EXPECT_EQ(all->checkState(), Qt::Checked);
  for (const char* group : {"FileTypePhoto", "FileTypeAudio", "FileTypeVideo", "FileTypeOffice", "FileTypeZip",
                            "FileTypeOther"})
    EXPECT_EQ(Ticked(group).first, Ticked(group).second) << group;
  EXPECT_TRUE(start->isEnabled());

  photo->click();
  EXPECT_EQ(Ticked("FileTypePhoto").first, 0);
  EXPECT_EQ(Ticked("FileTypeAudio").first, Ticked("FileTypeAudio").second);
  EXPECT_EQ(all->checkState(), Qt::PartiallyChecked);
  all->click();  // a partly ticked box ticks everything
  EXPECT_EQ(Ticked("FileTypePhoto").first, Ticked("FileTypePhoto").second);
  EXPECT_EQ(all->checkState(), Qt::Checked);
  all->click();
  EXPECT_EQ(Ticked("FileTypeOther").first, 0);
  EXPECT_EQ(music->checkState(), Qt::Unchecked);
  EXPECT_FALSE(start->isEnabled());
  EXPECT_TRUE(window_->FileTypeFilters()->Selection().Empty());

  // One format on the page: its category and "all" show partly ticked.
  QCheckBox* mp3 = Options("FileTypeAudio").first();
  EXPECT_EQ(mp3->property("extensions").toString(), "mp3");
  mp3->setChecked(true);
  EXPECT_EQ(music->checkState(), Qt::PartiallyChecked);
  EXPECT_EQ(all->checkState(), Qt::PartiallyChecked);
  EXPECT_TRUE(start->isEnabled());
  EXPECT_EQ(window_->FileTypeFilters()->Selection().ListedExtensions(), std::vector<std::string>{"mp3"});
  music->click();
  EXPECT_EQ(music->checkState(), Qt::Checked);
  EXPECT_EQ(Ticked("FileTypeAudio").first, Ticked("FileTypeAudio").second);

  // "BtnStart": a deep scan, never image mode, chosen on the disk page.
  Click("BtnCreateImageMode");
  Click("BtnPrev");
  ASSERT_EQ(window_->CurrentPage(), app::kPageStart);
  start->click();
  EXPECT_EQ(window_->CurrentPage(), app::kPageDisks);
  EXPECT_EQ(window_->ScanModeValue(), pellmoor::kScanDeep);
  EXPECT_FALSE(window_->ImageMode());
}

TEST_F(FileTypeFiltersTest, TickedFormatsDecideTheListingAndTheTree) {
  // Only photos: the text and table files of the demo image are not listed.
  Box("ChkRecoverAll")->click();
  Box("ChkPhoto")->click();
  ASSERT_TRUE(ScanDemoImage());
  EXPECT_EQ(Tree(), (std::vector<std::string>{"NodePhoto: JPEG (1)"}));

  // Every type but "other": a table (csv is in no category list) vanishes.
  // Leaving the file-type page lists the scan again with the new filters.
  window_->FindControl<QToolButton>("TabFileType")->setChecked(true);
  ASSERT_EQ(window_->CurrentPage(), app::kPageFileTypes);
  Box("ChkRecoverAll")->click();
  Box("ChkOther")->click();
  Click("BtnNext");
  ASSERT_TRUE(test::ProcessEventsUntil([this] { return window_->CurrentPage() == app::kPageResults; }));
  EXPECT_EQ(Tree(), (std::vector<std::string>{"NodePhoto: JPEG (1)", "NodeOffice: TXT (1)"}));

  // Nothing ticked lists and shows everything, as everything ticked does.
  window_->FindControl<QToolButton>("TabFileType")->setChecked(true);
  Box("ChkRecoverAll")->click();  // partly ticked -> all
  Box("ChkRecoverAll")->click();  // -> none
  ASSERT_TRUE(window_->FileTypeFilters()->Selection().Empty());
  ASSERT_TRUE(ShowResultsByTab());
  const std::vector<std::string> everything = {"NodePhoto: JPEG (1)", "NodeOffice: TXT (1)",
                                               "NodeOther: CSV Files (1)"};
  EXPECT_EQ(Tree(), everything);
  window_->FindControl<QToolButton>("TabFileType")->setChecked(true);
  Box("ChkRecoverAll")->click();
  ASSERT_TRUE(ShowResultsByTab());
  EXPECT_EQ(Tree(), everything);
  EXPECT_EQ(window_->ResultsPage()->results().size(), 3u);
}

}  // namespace
}  // namespace pellmoor
