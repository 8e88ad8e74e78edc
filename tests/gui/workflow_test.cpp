// The recovery workflow driven through the main window's notifications, on
// real images: scan, listing, type tree, tick all, recover; the recovered
// files equal the command line's recovery of the same source byte for byte.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QCheckBox>
#include <QTextBrowser>
#include <QLabel>
#include <QRegularExpression>
#include <QPushButton>
#include <QTreeView>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <map>
#include <set>
#include <nlohmann/json.hpp>

#include "app/language_text.h"
#include "app/main_wnd.h"
#include "app/preview_box.h"
#include "app/results_page.h"
#include "gui/gui_support.h"
#include "engine/text_format.h"
#include "platform/disk_table.h"
#include "platform/os_error.h"
#include "platform/os_file.h"
#include "engine/scan_history.h"
#include "recovery/source_lock.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>

namespace pellmoor {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

int RunCli(const std::string& arguments, std::string* output = nullptr) {
  // Only its standard output: progress lines go to the error stream.
  return test::RunCommand("{ { '" + test::CliPath().string() + "' " + arguments + "; } 2>/dev/null; }", output);
}

std::map<std::string, std::vector<uint8_t>> FilesBelow(const fs::path& root) {
  std::map<std::string, std::vector<uint8_t>> files;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file()) files[entry.path().lexically_relative(root).string()] = test::ReadFileBytes(entry.path());
  return files;
}

QTreeWidgetItem* NodeWhere(QTreeWidget* list, const std::function<bool(QTreeWidgetItem*)>& wanted) {
  for (int d = 0; d < list->topLevelItemCount(); ++d)
    for (int p = 0; p < list->topLevelItem(d)->childCount(); ++p)
      if (wanted(list->topLevelItem(d)->child(p))) return list->topLevelItem(d)->child(p);
  return nullptr;
}

class WorkflowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::UseShippedLanguages(config_.path());
    window_ = std::make_unique<app::CMainWnd>();
    ASSERT_TRUE(window_->Create());
    window_->show();
    list_ = window_->FindControl<QTreeWidget>("DiskList");
    window_->SetFolderChooser([this](const QString&) { return QString::fromStdString(out_.path().string()); });
  }

  void Click(const char* name) { window_->SendNotify("click", window_->FindControl(name)); }

  // Attaches a whole-disk image and selects its first partition in the disk list.
  bool SelectFirstPartitionOf(const fs::path& image) {
    int disk = -1;
    if (AttachDiskImage(image.string(), &disk) != 0) return false;
    window_->FillDiskList(app::CMainWnd::kFillArrived);
    QTreeWidgetItem* node = NodeWhere(list_, [&](QTreeWidgetItem* n) {
      const app::ScanTarget* t = window_->TargetOf(n);
      return t && !t->isImage && t->volume.diskNumber == disk && t->volume.partitionNumber == 1;
    });
    if (node) list_->setCurrentItem(node);
    return node != nullptr;
  }

  // Scan of the selected node and its listing; true when the results page shows.
  bool ScanSelected() {
    Click("BtnScan");
    return test::ProcessEventsUntil([this] { return window_->CurrentPage() == app::kPageResults; });
  }

  // Every category ticked, as clicks on the type tree's boxes do.
  void TickEverything() {
    app::TypeTreeModel* tree = window_->ResultsPage()->treeModel();
    for (int row = 0; row < tree->rowCount(); ++row)
      tree->setData(tree->index(row, 0), Qt::Checked, Qt::CheckStateRole);
  }

  // Recovers the ticked files and closes the recovery window when it is done.
  void Recover() {
    test::AnswerNextModal([](QWidget* modal) {
      auto* finish = modal->findChild<QPushButton*>("FinishBtn");
      ASSERT_NE(finish, nullptr);
      ASSERT_TRUE(test::ProcessEventsUntil([finish] { return finish->isVisible(); }));
      EXPECT_FALSE(modal->findChild<QPushButton*>("CancelBtn")->isVisible());
      // The detail list holds a row per file.
      modal->findChild<QPushButton*>("DetailBtn")->click();
      EXPECT_TRUE(modal->findChild<QTreeWidget*>("DetailList")->isVisible());
      EXPECT_GT(modal->findChild<QTreeWidget*>("DetailList")->topLevelItemCount(), 0);
      finish->click();
    });
    Click("BtnRecover");
  }

  // The type tree's groups count what the command line lists.
  void ExpectGroupsMatchCli(const std::string& source) {
    std::string json;
    ASSERT_EQ(RunCli("scan " + source + " --json", &json), 0);
    std::map<std::string, std::size_t> cli;
    for (const auto& entry : nlohmann::json::parse(json))
      if (!entry["isFolder"].get<bool>()) ++cli[app::GroupOfName(entry["name"].get<std::string>())];
    std::map<std::string, std::size_t> ours;
    for (const auto& [extension, members] : window_->ResultsPage()->groups()) ours[extension] = members.size();
    EXPECT_EQ(ours, cli);
  }

  // `leftOut`: files of the command line's recovery that were not ticked here;
  // `options`: more of its arguments ("--tree").
  void ExpectRecoveryMatchesCli(const std::string& source, const std::set<std::string>& leftOut = {},
                                const std::string& options = "") {
    TempDir cli;
    RunCli("recover " + source + " --out '" + cli.path().string() + "'" + options);
    const auto ours = FilesBelow(out_.path());
    auto theirs = FilesBelow(cli.path());
    for (const std::string& path : leftOut) EXPECT_EQ(theirs.erase(path), 1u) << path;
    EXPECT_EQ(ours.size(), theirs.size());
    for (const auto& [path, bytes] : theirs) {
      const auto it = ours.find(path);
      ASSERT_NE(it, ours.end()) << path;
      EXPECT_TRUE(it->second == bytes) << path;
    }
  }

  void RunWholeJob(const std::string& source) {
    ASSERT_TRUE(ScanSelected());
    auto* summary = window_->FindControl<QLabel>("SelectedFileInfo");
    auto* recover = window_->FindControl<QPushButton>("BtnRecover");
    EXPECT_FALSE(recover->isEnabled());
    EXPECT_EQ(summary->text(), app::Msg("MSG0803"));
    ExpectGroupsMatchCli(source);

    // "ChkAllListSel" ticks the rows on show; the tree then ticks the rest.
    auto* tickAll = window_->FindControl<QCheckBox>("ChkAllListSel");
    tickAll->setChecked(true);
    const std::size_t shown = window_->ResultsPage()->fileModel()->rowCount();
    EXPECT_EQ(window_->ResultsPage()->checked().count(), shown);
    TickEverything();
    EXPECT_EQ(window_->ResultsPage()->checked().count(), window_->ResultsPage()->results().size());
    EXPECT_TRUE(recover->isEnabled());
    EXPECT_NE(summary->text(), app::Msg("MSG0803"));
    Recover();
    EXPECT_EQ(window_->OutputFolder().toStdString(), out_.path().string());
    ExpectRecoveryMatchesCli(source);
  }

  TempDir config_, out_, dir_;
  std::unique_ptr<app::CMainWnd> window_;
  QTreeWidget* list_ = nullptr;
};

TEST_F(WorkflowTest, DemoImageFromScanToRecovery) {
  const fs::path demo = PELLMOOR_DEMO_IMAGE;
  ASSERT_TRUE(fs::exists(demo));
  Click("BtnDeletedRecovery");
  window_->AddImageTarget(QString::fromStdString(demo.string()));
  RunWholeJob("'" + demo.string() + "'");
}

// Return does what the page's highlighted button does: the start page's tile,
// then the disk page's Scan.
TEST_F(WorkflowTest, ReturnAloneGoesFromTheStartPageToTheResults) {
  const fs::path demo = PELLMOOR_DEMO_IMAGE;
  auto pressReturn = [this] {
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window_.get();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
  };
  ASSERT_EQ(window_->CurrentPage(), app::kPageStart);
  window_->activateWindow();
  pressReturn();
  ASSERT_EQ(window_->CurrentPage(), app::kPageDisks);
  window_->AddImageTarget(QString::fromStdString(demo.string()));
  // The image's row says what it holds, as a disk's does.
  const app::ScanTarget* image = window_->TargetOf(list_->currentItem());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->volume.fileSystemName.substr(0, 3), u"FAT");
  pressReturn();
  EXPECT_TRUE(test::ProcessEventsUntil([this] { return window_->CurrentPage() == app::kPageResults; }));
  EXPECT_TRUE(window_->ResultsPage()->HasResults());
}

// "Open Image File…" with the image of a whole card lists it as a disk and
// chooses its first partition; a volume's image stays an image.
TEST_F(WorkflowTest, AnOpenedCardImageIsListedWithItsPartitions) {
  const fs::path card = test::ForensicsSample("vfat", dir_.path());
  if (card.empty()) GTEST_SKIP() << "forensics-samples not installed";
  Click("BtnDeletedRecovery");
  window_->OpenImageFile(QString::fromStdString(card.string()));
  const app::ScanTarget* chosen = window_->TargetOf(list_->currentItem());
  ASSERT_NE(chosen, nullptr);
  EXPECT_FALSE(chosen->isImage);
  EXPECT_EQ(chosen->volume.partitionNumber, 1);
  EXPECT_EQ(chosen->volume.fileSystemName.substr(0, 3), u"FAT");

  window_->OpenImageFile(QString::fromStdString(fs::path(PELLMOOR_DEMO_IMAGE).string()));
  chosen = window_->TargetOf(list_->currentItem());
  ASSERT_NE(chosen, nullptr);
  EXPECT_TRUE(chosen->isImage);
}

TEST_F(WorkflowTest, AttachedSamplePartitionFromScanToRecovery) {
  const fs::path image = test::ForensicsSample("vfat", dir_.path());
  if (image.empty()) GTEST_SKIP() << "forensics-samples not installed";
  Click("BtnDeletedRecovery");
  ASSERT_TRUE(SelectFirstPartitionOf(image));
  RunWholeJob("'" + image.string() + "' --partition 1");

  // Sorting from the header: size, then size again (descending).
  auto* view = window_->FindControl<QTreeView>("FileList");
  app::FileListModel* model = window_->ResultsPage()->fileModel();
  ui::TNotifyUI header{"headerclick", view, nullptr, app::kColumnSize};
  window_->SendNotify(header);
  for (int row = 1; row < model->rowCount(); ++row)
    EXPECT_LE(uint64_t{model->RecordAt(row - 1)->size}, uint64_t{model->RecordAt(row)->size});
  window_->SendNotify(header);
  for (int row = 1; row < model->rowCount(); ++row)
    EXPECT_GE(uint64_t{model->RecordAt(row - 1)->size}, uint64_t{model->RecordAt(row)->size});
}

// Selecting a row of "FileList" previews that file in "PreviewEdit": a photo
// as its picture, a document as its text, a PDF as its first page. Moving
// to another group empties the box.
TEST_F(WorkflowTest, SelectingARowPreviewsItsFile) {
  const fs::path image = test::ForensicsSample("vfat", dir_.path());
  if (image.empty()) GTEST_SKIP() << "forensics-samples not installed";
  Click("BtnDeletedRecovery");
  ASSERT_TRUE(SelectFirstPartitionOf(image));
  ASSERT_TRUE(ScanSelected());
  auto* tree = window_->FindControl<QTreeView>("TypeTree");
  auto* files = window_->FindControl<QTreeView>("FileList");
  auto* box = window_->FindControl<QTextBrowser>("PreviewEdit");
  app::TypeTreeModel* groups = window_->ResultsPage()->treeModel();
  app::FileListModel* rows = window_->ResultsPage()->fileModel();
  ASSERT_TRUE(test::SelectFileRow(*window_, "d-debian.jpg"));
  EXPECT_EQ(app::PreviewPictureSize(box), QSize(800, 600));
  ASSERT_TRUE(test::SelectFileRow(*window_, "d-text.docx"));
  EXPECT_TRUE(box->toPlainText().contains("This is a text from LibreOffice Writer")) << box->toPlainText().left(200).toStdString();
  EXPECT_FALSE(app::PreviewPictureSize(box).isValid());
  if (test::HaveTool("pdftoppm")) {
    ASSERT_TRUE(test::SelectFileRow(*window_, "d-text.pdf"));
    const QSize page = app::PreviewPictureSize(box);
    EXPECT_GT(page.height(), page.width());
  }
  // One ticked file reads "1 file".
  const FileEntryRecord* ticked = rows->RecordAt(files->currentIndex().row());
  rows->setData(files->currentIndex().siblingAtColumn(app::kColumnName), Qt::Checked, Qt::CheckStateRole);
  EXPECT_EQ(window_->FindControl<QLabel>("SelectedFileInfo")->text(),
            app::Msg("MSG0815").arg(QString::fromStdU16String(FormatSize(static_cast<int64_t>(ticked->size)))).arg(1));
  // Another group: its first row is not chosen for the user, the box empties.
  tree->setCurrentIndex(groups->index(0, 0, groups->index(0, 0)));
  EXPECT_FALSE(files->currentIndex().isValid());
  EXPECT_TRUE(box->toPlainText().trimmed().isEmpty());
  EXPECT_FALSE(app::PreviewPictureSize(box).isValid());
}

// The folder view of the demo image: a root for the image, its folders with
// the files below them, a folder's children in the file list, ticks shared
// with the type view, and the recovery of what was ticked by folder.
TEST_F(WorkflowTest, FolderViewShowsFoldersAndRecoversTickedFolders) {
  const fs::path demo = PELLMOOR_DEMO_IMAGE;
  ASSERT_TRUE(fs::exists(demo));
  Click("BtnDeletedRecovery");
  window_->AddImageTarget(QString::fromStdString(demo.string()));
  ASSERT_TRUE(ScanSelected());
  app::CResultsPage* page = window_->ResultsPage();
  app::FolderTreeModel* folders = page->folderModel();
  EXPECT_FALSE(folders->built());  // not before it is first shown
  auto* tree = window_->FindControl<QTreeView>("TypeTree");
  auto* list = window_->FindControl<QTreeView>("FileList");
  window_->FindControl<QToolButton>("BtnViewByFolder")->click();
  ASSERT_EQ(tree->model(), folders);
  auto rows = [page] {
    std::vector<QString> names;
    app::FileListModel* model = page->fileModel();
    for (int row = 0; row < model->rowCount(); ++row)
      names.push_back(model->data(model->index(row, app::kColumnName), Qt::DisplayRole).toString() + "|" +
                      model->data(model->index(row, app::kColumnType), Qt::DisplayRole).toString());
    return names;
  };
  auto child = [folders](const QModelIndex& parent, const QString& caption) {
    for (int row = 0; row < folders->rowCount(parent); ++row)
      if (folders->data(folders->index(row, 0, parent), Qt::DisplayRole) == caption) return folders->index(row, 0, parent);
    return QModelIndex();
  };
  auto state = [folders](const QModelIndex& node) {
    return folders->data(node, Qt::CheckStateRole).value<Qt::CheckState>();
  };

  // The image's root is shown at once, its folders and its file in the list.
  ASSERT_EQ(folders->rowCount(), 1);
  const QModelIndex root = folders->index(0, 0);
  EXPECT_EQ(folders->data(root, Qt::DisplayRole).toString(), "demo-fat.img (3)");
  EXPECT_EQ(tree->currentIndex(), root);
  EXPECT_EQ(rows(), (std::vector<QString>{"Documents|folder", "Pictures|folder", "Shopping list.txt|txt"}));
  EXPECT_TRUE(window_->FindControl("Pagination")->isHidden());
  const QModelIndex documents = child(root, "Documents (1)");
  const QModelIndex pictures = child(root, "Pictures (1)");
  ASSERT_TRUE(documents.isValid() && pictures.isValid());
  tree->setCurrentIndex(documents);
  EXPECT_EQ(rows(), (std::vector<QString>{"Old|folder"}));
  // A double click on a folder row opens it.
  emit list->doubleClicked(page->fileModel()->index(0, app::kColumnName));
  EXPECT_EQ(tree->currentIndex(), child(documents, "Old (1)"));
  EXPECT_EQ(rows(), (std::vector<QString>{"!umbers.csv|csv"}));
  EXPECT_EQ(page->fileModel()->data(page->fileModel()->index(0, app::kColumnPath), Qt::DisplayRole).toString(),
            "Documents/Old/");

  // Ticking a folder ticks the file below it; the root is partly ticked.
  folders->setData(documents, Qt::Checked, Qt::CheckStateRole);
  EXPECT_EQ(page->checked().count(), 1u);
  EXPECT_EQ(state(root), Qt::PartiallyChecked);
  EXPECT_TRUE(window_->FindControl<QPushButton>("BtnRecover")->isEnabled());
  EXPECT_EQ(page->fileModel()->data(page->fileModel()->index(0, app::kColumnName), Qt::CheckStateRole)
                .value<Qt::CheckState>(),
            Qt::Checked);

  // The type view holds the same ticks; there the photos are ticked too.
  window_->FindControl<QToolButton>("BtnViewByType")->click();
  ASSERT_EQ(tree->model(), page->treeModel());
  app::TypeTreeModel* types = page->treeModel();
  const QModelIndex photo = types->CategoryIndex(FileCategory::kPhoto);
  ASSERT_TRUE(photo.isValid());
  types->setData(photo, Qt::Checked, Qt::CheckStateRole);
  EXPECT_EQ(page->checked().count(), 2u);
  window_->FindControl<QToolButton>("BtnViewByFolder")->click();
  ASSERT_EQ(tree->model(), folders);
  EXPECT_EQ(state(pictures), Qt::Checked);
  EXPECT_EQ(state(root), Qt::PartiallyChecked);  // the shopping list is not ticked

  Recover();
  ExpectRecoveryMatchesCli("'" + demo.string() + "'", {"document/Shopping list.txt"});
}

// "Keep folder structure" writes the files into their folders as "recover
// --tree" does, and the next start of the program still has it ticked.
TEST_F(WorkflowTest, KeepFolderStructureRecoversTheTreeAsTheCommandLineDoes) {
  const fs::path demo = PELLMOOR_DEMO_IMAGE;
  Click("BtnDeletedRecovery");
  window_->AddImageTarget(QString::fromStdString(demo.string()));
  ASSERT_TRUE(ScanSelected());
  auto* keepFolders = window_->FindControl<QCheckBox>("ChkKeepFolders");
  EXPECT_TRUE(keepFolders->isVisible());
  EXPECT_FALSE(keepFolders->isChecked());
  keepFolders->setChecked(true);
  TickEverything();
  Recover();
  ExpectRecoveryMatchesCli("'" + demo.string() + "'", {}, " --tree");
  EXPECT_TRUE(fs::is_directory(out_ / "Documents" / "Old"));

  app::CMainWnd again;
  ASSERT_TRUE(again.Create());
  EXPECT_TRUE(again.FindControl<QCheckBox>("ChkKeepFolders")->isChecked());
  // Off again: the next recovery goes into category folders, as before.
  again.FindControl<QCheckBox>("ChkKeepFolders")->setChecked(false);
  app::CMainWnd third;
  ASSERT_TRUE(third.Create());
  EXPECT_FALSE(third.FindControl<QCheckBox>("ChkKeepFolders")->isChecked());
}

// Image mode: the partition of an attached image copied into a file equal to
// the command line's image of the same range; the new image can be scanned.
TEST_F(WorkflowTest, ImageModeCopiesAPartitionAsTheCommandLineDoes) {
  const fs::path sample = test::ForensicsSample("vfat", dir_.path());
  if (sample.empty()) GTEST_SKIP() << "forensics-samples not installed";
  // Named as an image file, so that choosing it as the output means it exactly.
  const fs::path image = dir_ / "sample.img";
  fs::rename(sample, image);
  Click("BtnCreateImageMode");
  EXPECT_TRUE(window_->ImageMode());
  ASSERT_TRUE(SelectFirstPartitionOf(image));

  // The first choice is the source image itself: refused, and asked again.
  std::vector<QString> offered;
  const QString ours = QString::fromStdString((dir_ / "copy").string());
  window_->SetSavePathChooser([&](const QString& proposed) {
    offered.push_back(proposed);
    return offered.size() == 1 ? QString::fromStdString(image.string()) : ours;
  });
  // "MSG0218" for the source itself; after the copy "scan the new image now?": yes.
  test::MessageBoxAnswers answers;
  Click("BtnCreateImage");
  ASSERT_EQ(offered.size(), 2u);
  EXPECT_EQ(answers.texts, (std::vector<QString>{app::Msg("MSG0218"), app::Msg("MSG0214")}));
  const fs::path copy = (dir_ / "copy.img");
  ASSERT_TRUE(fs::exists(copy));
  const fs::path theirs = dir_ / "cli.img";
  ASSERT_EQ(RunCli("image '" + image.string() + "' --partition 1 --out '" + theirs.string() + "'"), 0);
  EXPECT_EQ(test::Sha256Of(copy), test::Sha256Of(theirs));
  // The new image is a target, selected, in the deep-scan mode.
  EXPECT_FALSE(window_->ImageMode());
  EXPECT_EQ(window_->ScanModeValue(), pellmoor::kScanDeep);
  const app::ScanTarget* selected = window_->TargetOf(list_->currentItem());
  ASSERT_NE(selected, nullptr);
  EXPECT_TRUE(selected->isImage);
  // "Scan now" scanned it; its listing follows.
  EXPECT_TRUE(test::ProcessEventsUntil([&] { return window_->CurrentPage() == app::kPageResults; }));
  EXPECT_NE(selected->engine, nullptr);
}

// The results page says what was found, and what to try when nothing was:
// an ext4 volume gives a quick scan nothing, and a deep scan is the way.
TEST_F(WorkflowTest, TheResultsSayWhatWasFoundAndWhatToTryWhenNothingWas) {
  const fs::path demo = PELLMOOR_DEMO_IMAGE;
  Click("BtnDeletedRecovery");
  window_->AddImageTarget(QString::fromStdString(demo.string()));
  ASSERT_TRUE(ScanSelected());
  const QString found = window_->FindControl<QLabel>("TxtResultNote")->text();
  EXPECT_TRUE(found.contains(QRegularExpression("Found [0-9]+ files")) ||
              found.contains(QRegularExpression("Found 1 file"))) << found;

  if (!test::HaveTool("mkfs.ext4")) GTEST_SKIP() << "mkfs.ext4 not available";
  const fs::path ext4 = dir_ / "linux.img";
  ASSERT_EQ(test::RunCommand("truncate -s 16M '" + ext4.string() + "' && PATH=$PATH:/sbin:/usr/sbin mkfs.ext4 -q -F '" +
                             ext4.string() + "'"),
            0);
  Click("BtnDeletedRecovery");
  window_->AddImageTarget(QString::fromStdString(ext4.string()));
  ASSERT_TRUE(ScanSelected());
  const QString empty = window_->FindControl<QLabel>("TxtResultNote")->text();
  EXPECT_TRUE(empty.contains("Found 0 files")) << empty;
  EXPECT_TRUE(empty.contains("A deep scan reads every sector")) << empty;
}

// An image that cannot be written says why, and nothing after it speaks of
// an image that was made.
TEST_F(WorkflowTest, AFailedImageSaysWhyAndOffersNoScan) {
  const fs::path sample = test::ForensicsSample("vfat", dir_.path());
  if (sample.empty()) GTEST_SKIP() << "forensics-samples not installed";
  const fs::path image = dir_ / "sample.img";
  fs::rename(sample, image);
  Click("BtnCreateImageMode");
  ASSERT_TRUE(SelectFirstPartitionOf(image));
  const QString nowhere = QString::fromStdString((dir_ / "no such folder" / "copy.img").string());
  window_->SetSavePathChooser([&](const QString&) { return nowhere; });
  test::MessageBoxAnswers answers;
  Click("BtnCreateImage");
  ASSERT_EQ(answers.texts.size(), 1u);
  EXPECT_TRUE(answers.texts[0].startsWith(app::Msg("MSG0217").arg(""))) << answers.texts[0];
  EXPECT_GT(answers.texts[0].size(), app::Msg("MSG0217").arg("").size());  // the reason
  EXPECT_TRUE(window_->ImageMode());
}

// A command scanning a source holds its lock: the window refuses to scan the
// same source at once, and says why, instead of scanning beside it.
// A scan stopped part way shows what it found, said to be incomplete.
TEST_F(WorkflowTest, AStoppedScanSaysItsListIsIncomplete) {
  // A blank image long enough that the scan is still reading when it is stopped.
  const fs::path image = dir_ / "blank.img";
  { std::ofstream(image).close(); }
  fs::resize_file(image, 4ull << 30);
  Click("BtnDeepRecovery");
  window_->AddImageTarget(QString::fromStdString(image.string()));
  // The scan window's Cancel asks first; "Stop scan" stops it. Both clicks are
  // queued: each opens or ends a loop of its own, where this timer must still run.
  bool askedToStop = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible()) return;
    const QString name = modal->objectName();
    if (name == "ScanProcessWnd" && !modal->property("cancelClicked").toBool()) {
      modal->setProperty("cancelClicked", true);
      QMetaObject::invokeMethod(modal->findChild<QPushButton*>("cancelbtn"), &QPushButton::click, Qt::QueuedConnection);
    } else if (name == "UIMessageBox" && !askedToStop) {
      askedToStop = true;
      QMetaObject::invokeMethod(modal->findChild<QPushButton*>("okbtn"), &QPushButton::click, Qt::QueuedConnection);
    }
  });
  poll.start(10);
  ASSERT_TRUE(ScanSelected());
  poll.stop();
  EXPECT_TRUE(askedToStop);
  const QString note = window_->FindControl<QLabel>("TxtResultNote")->text();
  EXPECT_TRUE(note.contains("the list is incomplete")) << note.toStdString();
}

TEST_F(WorkflowTest, ASourceACommandIsScanningIsRefused) {
  // Long enough to read that the command is still at it when the window asks.
  const fs::path image = dir_ / "big.img";
  { std::ofstream(image).close(); }
  fs::resize_file(image, 4ull << 30);
  SourceArea area;
  area.isImage = true;
  area.imagePath = image.string();
  const std::string lockPath = SourceLockPath(ScanLogFolderBelow(RoamingAppDataFolder()), area);

  const std::string cli = test::CliPath().string();
  const std::string imageText = image.string();
  char* arguments[] = {const_cast<char*>(cli.c_str()), const_cast<char*>("scan"),
                       const_cast<char*>(imageText.c_str()), const_cast<char*>("--deep"), nullptr};
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  pid_t command = -1;
  ASSERT_EQ(posix_spawn(&command, cli.c_str(), &quiet, nullptr, arguments, environ), 0);
  posix_spawn_file_actions_destroy(&quiet);
  // Once the command holds the lock it is held still while the window asks.
  bool held = false;
  for (int tries = 0; tries < 2000 && !held; ++tries) {
    FileLock probe;
    held = probe.Take(lockPath, false) == kErrorBusy;
    if (held) ::kill(command, SIGSTOP);
    else ::usleep(5000);
  }
  ASSERT_TRUE(held) << "the command never took the source's lock";

  Click("BtnDeletedRecovery");
  window_->AddImageTarget(QString::fromStdString(image.string()));
  {
    test::MessageBoxAnswers answers;
    Click("BtnScan");
    EXPECT_EQ(answers.texts, std::vector<QString>{app::Msg("MSG0506").arg("big.img")});
  }
  EXPECT_NE(window_->CurrentPage(), app::kPageResults);
  EXPECT_EQ(window_->TargetOf(list_->currentItem())->engine, nullptr);

  ::kill(command, SIGKILL);
  ::waitpid(command, nullptr, 0);
  // The lock went with the command.
  FileLock after;
  EXPECT_EQ(after.Take(lockPath, false), kErrorSuccess);
}

// A partition whose image was cut short after it was listed, as a failing
// medium answers: the deep scan skips what cannot be read, and the results
// say how many sectors that was.
TEST_F(WorkflowTest, ADeepScanOfAnImageCutShortShowsTheUnreadableSectors) {
  if (!test::HaveTool("sfdisk")) GTEST_SKIP() << "sfdisk not installed";
  const fs::path image = dir_ / "short.img";
  constexpr uint64_t kStart = 2048, kSectors = 30000, kKept = 4096;
  ASSERT_EQ(test::RunCommand("PATH=$PATH:/sbin:/usr/sbin; truncate -s 16M '" + image.string() +
                             "' && printf 'label: dos\\nstart=2048, size=30000, type=83\\n' | sfdisk -q '" +
                             image.string() + "'"),
            0);
  Click("BtnDeepRecovery");
  ASSERT_TRUE(SelectFirstPartitionOf(image));
  fs::resize_file(image, (kStart + kKept) * 512);
  ASSERT_TRUE(ScanSelected());
  const QString note = window_->FindControl<QLabel>("TxtResultNote")->text();
  EXPECT_TRUE(note.contains(app::Msg("MSG0824").arg(kSectors - kKept))) << note;
}

}  // namespace
}  // namespace pellmoor
