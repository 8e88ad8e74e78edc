/*
 * Tests the main window against a fake sysfs tree with two disks plus one attached MBR image. The
 * tests check the disk list rows, which target is picked by default, the details labels, page
 * switching by the mode buttons, language switching, unreadable targets, reports from attaching
 * images, and timer-driven refreshes. Every test builds its window in SetUp from the fixture's
 * sysfs and udev roots and reads the window back through named controls. Rows() and OwnRows()
 * flatten the tree so tests can compare plain strings. OwnRows() drops disks from other tests or
 * from the host.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <algorithm>
#include <fstream>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>

#include "app/language_text.h"
#include "app/main_wnd.h"
#include "gui/gui_support.h"
#include "platform/disk_table.h"
#include "platform/os_error.h"
#include "support/sysfs_fixture.h"
#include "ui/language_manager.h"

namespace pellmoor {
namespace {

using test::TempDir;

// The main window over laid-out disks: an internal SATA disk, a USB card
// reader's card, and an attached MBR image.
class MainWndTest : public ::testing::Test {
 protected:
  // The shipped language files are copied into config_ first, so the window finds its texts once
  // it is created below.
  void SetUp() override {
    test::UseShippedLanguages(config_.path());
    sys_.Disk("sdw", "pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0", 10000000, "8:112");
    sys_.Partition("sdw", "sdw1", 1, 2048, 1000000, "8:113");
    sys_.Udev("8:113", {"ID_FS_TYPE=ext4", "ID_FS_LABEL=home", "ID_PART_ENTRY_TYPE=0x83"});
    sys_.Disk("sdx", "pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0", 4000000, "8:96");
    sys_.Partition("sdx", "sdx1", 1, 2048, 3997952, "8:97");
    sys_.Udev("8:97", {"ID_FS_TYPE=vfat", "ID_FS_VERSION=FAT32", "ID_FS_LABEL=CAMERA",
                       "ID_PART_ENTRY_TYPE=0xc"});
    image_ = test::MakeMbrImage(dir_.path());
    // AttachDiskImage returns 0 on success and writes the disk number here. A failing ASSERT in
    // SetUp stops the test before any window exists.
    int disk = -1;
    ASSERT_EQ(AttachDiskImage(image_.string(), &disk), 0);
    // The window lists block devices from the fixture's sysfs root and its udev folder, not from
    // the host's.
    window_ = std::make_unique<app::CMainWnd>(
        BlockDeviceSources{sys_.Root().string(), (sys_.Root() / "udev").string()});
    ASSERT_TRUE(window_->Create());
    window_->show();  // "windowinit": the disk list and the texts
    // Non-owning pointer: the tree belongs to window_, so it must be fetched again whenever
    // window_ is replaced.
    list_ = window_->FindControl<QTreeWidget>("DiskList");
  }

  // Column texts of every node, disks first, their volumes indented.
  std::vector<std::string> Rows() const {
    // Disk rows hold columns 0 and 2. Volume rows hold columns 0, 1 and 2 and are indented by two
    // spaces, which OwnRows() uses to tell them apart.
    std::vector<std::string> rows;
    for (int d = 0; d < list_->topLevelItemCount(); ++d) {
      const QTreeWidgetItem* disk = list_->topLevelItem(d);
      rows.push_back((disk->text(0) + " | " + disk->text(2)).toStdString());
      for (int p = 0; p < disk->childCount(); ++p) {
        const QTreeWidgetItem* v = disk->child(p);
        rows.push_back(("  " + v->text(0) + " | " + v->text(1) + " | " + v->text(2)).toStdString());
      }
    }
    return rows;
  }

  // Only the rows of the laid-out disks and this test's image.
  std::vector<std::string> OwnRows() const {
    std::vector<std::string> rows;
    // The flag is decided on each disk row and carried over to the volume rows that follow it. An
    // unrelated disk therefore drops its volumes as well.
    bool own = false;
    for (const auto& row : Rows()) {
      // rfind with start position 0 only matches at the front of the string, so this is a
      // starts-with test: unindented rows are disk rows.
      if (row.rfind("  ", 0) != 0) own = row.find("sdw") != std::string::npos ||
                                        row.find("sdx") != std::string::npos || row.find("sdy") != std::string::npos ||
                                        row.find(image_.filename().string()) != std::string::npos;
      if (own) rows.push_back(row);
    }
    return rows;
  }

  // Gives the text of a label or button, or an empty string for any other control. qobject_cast of
  // a null pointer yields null, so an unknown name also ends up empty.
  QString Text(const char* control) const {
    QWidget* w = window_->FindControl(control);
    if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->text();
    return {};
  }

  // config_ holds the language files and dir_ holds the test's disk image. Both temporary folders
  // live as long as the fixture.
  TempDir config_, dir_;
  test::SysfsFixture sys_;
  std::filesystem::path image_;
  std::unique_ptr<app::CMainWnd> window_;
  QTreeWidget* list_ = nullptr;
};

TEST_F(MainWndTest, DiskListShowsDisksPartitionsGapsAndImagesExactly) {
  const std::string img = image_.filename().string();
  // Disk numbers: the image follows the laid-out disks (and any image other
  // tests of this program attached before).
  const auto rows = OwnRows();
  // Ten rows: three for sdw (disk, sdw1, gap), two for sdx, and five for the image (disk, two
  // partitions, two gaps).
  ASSERT_EQ(rows.size(), 10u) << ::testing::PrintToString(Rows());
  // The sizes assume 512-byte sectors in 1024-based units. For example, 10000000 sectors × 512
  // bytes is 4.77 GB, and sdw1's 1000000 sectors are 488.28 MB.
  EXPECT_EQ(rows[0], "Disk 1  ·  sdw | 4.77 GB");
  EXPECT_EQ(rows[1], "  sdw1  (home) | EXT4 | 488.28 MB");
  EXPECT_EQ(rows[2], "  Unpartitioned space |  | 4.29 GB");
  // "Removable" comes from sdx's USB path, not from any udev property.
  EXPECT_EQ(rows[3], "Removable Disk 2  ·  sdx | 1.91 GB");
  EXPECT_EQ(rows[4], "  sdx1  (CAMERA) | FAT32 | 1.91 GB");
  // Only the tail of the row is checked, because the image's disk number depends on the images
  // attached before it.
  EXPECT_NE(rows[5].find("  ·  " + img + " | 200.00 MB"), std::string::npos) << rows[5];
  EXPECT_EQ(rows[6], "  Partition 1  (CAMERA) | FAT32 | 20.00 MB");
  EXPECT_EQ(rows[7], "  Unpartitioned space |  | 28.83 MB");
  EXPECT_EQ(rows[8], "  Partition 5  (NOTES) | FAT | 20.00 MB");
  EXPECT_EQ(rows[9], "  Unpartitioned space |  | 130.17 MB");

  // The attached image is the default choice: the laid-out disks have no
  // device node, so they cannot be read and are never chosen for the user.
  window_->FindControl<QToolButton>("BtnDeletedRecovery")->click();
  ASSERT_NE(list_->currentItem(), nullptr);
  EXPECT_EQ(list_->currentItem()->text(0), "Partition 1  (CAMERA)");
  EXPECT_EQ(window_->TargetOf(list_->currentItem())->volume.devicePath, image_.string());
  EXPECT_TRUE(window_->DiskSelected());

  // One capacity: the row's size is the one the details give.
  for (int d = 0; d < list_->topLevelItemCount(); ++d)
    for (int p = 0; p < list_->topLevelItem(d)->childCount(); ++p) {
      QTreeWidgetItem* node = list_->topLevelItem(d)->child(p);
      list_->setCurrentItem(node);
      std::vector<QString> lines;
      for (int i = 1; i <= 10; ++i) lines.push_back(Text(QString("Label%1").arg(i).toUtf8().constData()));
      const QString capacity = "<span style=\"color:#5f6b7a\">Capacity:</span> " + node->text(2);
      EXPECT_NE(std::find(lines.begin(), lines.end(), capacity), lines.end()) << node->text(0).toStdString();
    }
  // Top-level item 1 is sdx, so its first child is sdx1. The first detail line gives its /dev
  // path.
  list_->setCurrentItem(list_->topLevelItem(1)->child(0));
  EXPECT_EQ(Text("Label1"), "<span style=\"color:#5f6b7a\">Device:</span> /dev/sdx1");

  // Adding the same image file again as an image target puts an "Image Files" group at the end of
  // the list and selects the new node, which is named after the file.
  window_->AddImageTarget(QString::fromStdString(image_.string()));
  EXPECT_EQ(list_->topLevelItem(list_->topLevelItemCount() - 1)->text(0), "Image Files");
  EXPECT_EQ(list_->currentItem()->text(0), QString::fromStdString(img));
  EXPECT_TRUE(window_->Targets().back()->isImage);
  EXPECT_GE(window_->Targets().back()->imageNumber, kFirstImageVolumeNumber);
}

// The window's looks come from its style sheet resource, linked in from a
// static library: a resource left out by the linker leaves the window plain.
TEST_F(MainWndTest, TheStyleSheetResourceIsApplied) {
  // The marker name is one the style sheet is expected to contain. An empty sheet prints itself on
  // failure.
  EXPECT_TRUE(window_->styleSheet().contains("modeButton")) << window_->styleSheet();
}

TEST_F(MainWndTest, ModeButtonsLeadToTheDiskPageAndBack) {
  auto* pages = window_->FindControl<QStackedWidget>("TabPage");
  EXPECT_EQ(pages->currentIndex(), app::kPageStart);
  // The tool button is hidden on the start page.
  EXPECT_FALSE(window_->FindControl("ToolBtn")->isVisible());

  // The formatted-recovery mode opens the disk page with a deep scan, the Scan button, and no
  // image button.
  window_->FindControl<QToolButton>("BtnFormattedRecovery")->click();
  EXPECT_EQ(pages->currentIndex(), app::kPageDisks);
  EXPECT_EQ(window_->ScanModeValue(), pellmoor::kScanDeep);
  EXPECT_TRUE(window_->FindControl("BtnScan")->isVisible());
  EXPECT_FALSE(window_->FindControl("BtnCreateImage")->isVisible());
  EXPECT_EQ(Text("TxtDiskTitle"), "Where were the lost files?");

  window_->FindControl<QPushButton>("BtnPrev")->click();
  EXPECT_EQ(pages->currentIndex(), app::kPageStart);
  // The image target is added before entering image mode, so an "Image Files" group exists and its
  // hiding can be checked.
  window_->AddImageTarget(QString::fromStdString(image_.string()));
  window_->FindControl<QToolButton>("BtnCreateImageMode")->click();
  EXPECT_TRUE(window_->ImageMode());
  // Entering image mode leaves the scan mode as the previous mode set it.
  EXPECT_EQ(window_->ScanModeValue(), pellmoor::kScanDeep);  // unchanged by the image mode
  EXPECT_TRUE(window_->FindControl("BtnCreateImage")->isVisible());
  EXPECT_FALSE(window_->FindControl("BtnScan")->isVisible());
  EXPECT_TRUE(list_->topLevelItem(list_->topLevelItemCount() - 1)->isHidden()) << "images are not imaged again";
  EXPECT_EQ(Text("TxtDiskTitle"), "Which disk or partition should be copied?");

  window_->FindControl<QPushButton>("BtnPrev")->click();
  // Going back to a recovery mode shows the image group again and switches to a quick scan.
  window_->FindControl<QToolButton>("BtnDeletedRecovery")->click();
  EXPECT_EQ(window_->ScanModeValue(), pellmoor::kScanQuick);
  EXPECT_FALSE(list_->topLevelItem(list_->topLevelItemCount() - 1)->isHidden());

  // Scan without a selection asks for one.
  list_->setCurrentItem(nullptr);
  QString told;
  // The answer is queued before the click, because the message box is modal and the click only
  // returns after the handler closes it.
  test::AnswerNextModal([&](QWidget* box) {
    told = box->findChild<QLabel*>("message")->text();
    box->close();
  });
  window_->FindControl<QPushButton>("BtnScan")->click();
  EXPECT_EQ(told, "Please select a disk, partition or image file to scan.");
}

TEST_F(MainWndTest, LanguageSwitchRewritesEveryVisibleText) {
  window_->FindControl<QToolButton>("BtnDeletedRecovery")->click();
  // Hovering over the deep-recovery button fills TxtMainInfo with that mode's description. Its
  // German form is checked below.
  window_->SendNotify("onhot", window_->FindControl("BtnDeepRecovery"));
  EXPECT_EQ(Text("BtnScan"), "Scan");
  EXPECT_EQ(Text("TxtDiskTitle"), "Where were the lost files?");
  EXPECT_TRUE(Text("Label1").contains("Device:"));

  // Only the language is changed, without rebuilding the window. The texts, the column header and
  // the disk list rows must all follow.
  window_->ChangeLanguage("German");
  EXPECT_EQ(ui::GetLanguageManager().CurrentLanguage(), "German");
  EXPECT_EQ(Text("BtnScan"), "Durchsuchen");
  EXPECT_EQ(Text("BtnPrev"), "Zurück");
  EXPECT_EQ(Text("BtnDeletedRecovery"), "Gelöschte Dateien");
  EXPECT_EQ(Text("TxtDiskTitle"), "Wo lagen die verlorenen Dateien?");
  EXPECT_TRUE(Text("TxtMainInfo").contains("Tiefensuche</span><br>Durchsucht ein beschädigtes")) << Text("TxtMainInfo").toStdString();
  EXPECT_TRUE(Text("Label1").contains("Gerät:")) << Text("Label1").toStdString();
  EXPECT_EQ(list_->headerItem()->text(1), "Dateisystem");
  const auto rows = OwnRows();
  // At least five rows are required because indexes up to 3 are read below; the image rows may
  // follow.
  ASSERT_GE(rows.size(), 5u);
  EXPECT_EQ(rows[0], "Festplatte 1  ·  sdw | 4.77 GB");
  EXPECT_EQ(rows[2], "  Nicht zugeordnet |  | 4.29 GB");
  EXPECT_EQ(rows[3], "Wechseldatenträger 2  ·  sdx | 1.91 GB");

  window_->ChangeLanguage("English");
  EXPECT_EQ(Text("BtnScan"), "Scan");
  // Switching back restores the English row text.
  EXPECT_EQ(OwnRows()[0], "Disk 1  ·  sdw | 4.77 GB");
}

// With nothing readable nothing is chosen; an unreadable disk says why and
// what to do; Refresh lists an image that came back and chooses it.
TEST_F(MainWndTest, OnlyAReadableAreaIsChosenAndAnUnreadableOneSaysWhatToDo) {
  // The image is removed before a second window is built, so only the five rows of the laid-out
  // disks are left. Those have no device node.
  std::filesystem::remove(image_);
  // Replacing window_ destroys the SetUp window, which is why list_ is fetched again below.
  window_ = std::make_unique<app::CMainWnd>(
      BlockDeviceSources{sys_.Root().string(), (sys_.Root() / "udev").string()});
  ASSERT_TRUE(window_->Create());
  window_->show();
  list_ = window_->FindControl<QTreeWidget>("DiskList");
  ASSERT_EQ(OwnRows().size(), 5u) << ::testing::PrintToString(Rows());
  window_->FindControl<QToolButton>("BtnDeletedRecovery")->click();
  EXPECT_EQ(list_->currentItem(), nullptr);
  EXPECT_FALSE(window_->DiskSelected());

  list_->setCurrentItem(list_->topLevelItem(1)->child(0));
  ASSERT_EQ(list_->currentItem()->text(0), "sdx1  (CAMERA)");
  // Opening failed for sdx1 because it has no device node, so the status holds that error code.
  const int status = window_->TargetOf(list_->currentItem())->volume.openStatus;
  ASSERT_NE(status, 0);
  QStringList details;
  // Only visible labels are collected, since hidden ones may keep stale text.
  for (int i = 1; i <= 10; ++i)
    if (window_->FindControl(QString("Label%1").arg(i))->isVisible()) details << Text(QString("Label%1").arg(i).toUtf8().constData());
  // The expected texts are built from the same messages the window uses. An access-denied status
  // brings the advice MSG0240, and any other error brings MSG0243. The labels hold HTML, so the
  // texts are compared escaped.
  const QString why = app::Msg("MSG0233").arg(QString::fromUtf8(ErrorMessage(status)));
  const QString whatToDo = app::Msg(status == kErrorAccessDenied ? "MSG0240" : "MSG0243");
  EXPECT_TRUE(details.join("\n").contains(why.toHtmlEscaped())) << details.join("\n").toStdString();
  EXPECT_TRUE(details.join("\n").contains(whatToDo.toHtmlEscaped())) << details.join("\n").toStdString();

  list_->setCurrentItem(nullptr);
  // The image is made again in the same folder before Refresh, so the refreshed list has it again
  // and picks it as the readable target.
  image_ = test::MakeMbrImage(dir_.path());
  auto* refresh = window_->FindControl<QPushButton>("BtnRefresh");
  EXPECT_TRUE(refresh->isVisible());
  refresh->click();
  EXPECT_EQ(OwnRows().size(), 10u) << ::testing::PrintToString(Rows());
  ASSERT_NE(list_->currentItem(), nullptr);
  EXPECT_EQ(window_->TargetOf(list_->currentItem())->volume.devicePath, image_.string());
}

// --attach of a file that is no disk image is said, with the reason; a real
// disk image is listed without a word.
TEST_F(MainWndTest, AttachingAFileThatIsNoDiskImageIsReported) {
  // Four bad inputs: a tiny file, 64 KiB of text, a path that does not exist, and a folder.
  const auto tiny = dir_ / "hostname";
  std::ofstream(tiny) << "card-reader\n";
  const auto text = dir_ / "notes.txt";
  std::ofstream(text) << std::string(64 * 1024, 'x');
  const auto missing = dir_ / "missing.img";
  const auto folder = dir_ / "a folder";
  std::filesystem::create_directories(folder);
  auto q = [](const std::filesystem::path& p) { return QString::fromStdString(p.string()); };
  {
    test::MessageBoxAnswers answers;
    window_->AttachDiskImages({q(image_), q(tiny), q(text), q(missing), q(folder)});
    // The expected order is not the attach order. The two paths that cannot be opened come first
    // with their system error texts, then the tiny file, then the text file.
    const QStringList expected = {
        app::Msg("MSG0245").arg(q(missing), QString::fromUtf8(ErrorMessage(kErrorFileNotFound))),
        app::Msg("MSG0245").arg(q(folder), QString::fromUtf8(ErrorMessage(kErrorAccessDenied))),
        app::Msg("MSG0247").arg(q(tiny)),
        app::Msg("MSG0246").arg(q(text)),
    };
    // The message box shows line breaks as HTML ones.
    EXPECT_EQ(answers.texts, std::vector<QString>{expected.join("<br><br>")});
  }
  // The text file is listed all the same, as a whole disk a deep scan may search.
  bool listed = false;
  // The list is searched in full with |= so that a match anywhere counts.
  for (const auto& target : window_->Targets()) listed |= target->volume.devicePath == text.string();
  EXPECT_TRUE(listed);
  {
    test::MessageBoxAnswers answers;
    // Attaching a real image again, even one already listed, shows no message box.
    window_->AttachDiskImages({q(image_)});
    EXPECT_TRUE(answers.texts.empty());
  }
}

TEST_F(MainWndTest, DelayedRefreshAddsArrivedDisksAndDropsRemovedOnes) {
  // The pointer of the first disk node is kept to check below that a refresh reuses nodes instead
  // of rebuilding them.
  QTreeWidgetItem* kept = list_->topLevelItem(0);
  window_->FindControl<QToolButton>("BtnDeletedRecovery")->click();
  // sdy has no partitions. Its udev filesystem properties sit on the disk itself, which lists it
  // as "Whole disk".
  sys_.Disk("sdy", "pci0000:00/0000:00:14.0/usb2/2-2/2-2:1.0/host7/target7:0:0/7:0:0:0", 2000000, "8:128");
  sys_.Udev("8:128", {"ID_FS_TYPE=vfat", "ID_FS_VERSION=FAT16", "ID_FS_LABEL=STICK"});
  QWidget* bar = window_->FindControl("PartitionListBar");
  // The timer is started and then its expiry is delivered by hand. Handling it must stop the
  // timer, and the arrival refresh runs at once without waiting for the delay.
  window_->SetTimer(bar, app::kTimerArrival, app::kDeviceRefreshDelayMs);
  ui::TNotifyUI timer{"timer", bar, nullptr, -1, app::kTimerArrival};
  window_->SendNotify(timer);
  EXPECT_FALSE(window_->IsTimerRunning(bar, app::kTimerArrival));
  EXPECT_EQ(list_->topLevelItem(0), kept) << "nodes of disks that stayed are kept";
  const auto rows = OwnRows();
  // Twelve rows: the ten from SetUp plus sdy's disk row and whole-disk row. 2000000 sectors × 512
  // bytes is 976.56 MB.
  ASSERT_EQ(rows.size(), 12u) << ::testing::PrintToString(Rows());
  EXPECT_EQ(rows[5], "Removable Disk 3  ·  sdy | 976.56 MB");
  EXPECT_EQ(rows[6], "  Whole disk  (STICK) | FAT | 976.56 MB");
  EXPECT_EQ(list_->currentItem()->text(0), "Whole disk  (STICK)") << "an arrived external disk is selected";

  sys_.Unplug("sdx");
  // The same notification is reused with the removal timer's id to trigger the refresh after
  // removal.
  timer.timerId = app::kTimerRemoval;
  window_->SendNotify(timer);
  const auto after = OwnRows();
  ASSERT_EQ(after.size(), 10u) << ::testing::PrintToString(Rows());
  for (const auto& row : after) EXPECT_EQ(row.find("sdx"), std::string::npos) << row;
  // The numbers follow the disks that are left.
  EXPECT_EQ(after[3], "Removable Disk 2  ·  sdy | 976.56 MB");
  // Dropped disks must also leave the window's target list, not just the tree.
  for (const auto& target : window_->Targets()) EXPECT_NE(target->volume.diskName, "sdx");
}

}  // namespace
}  // namespace pellmoor
