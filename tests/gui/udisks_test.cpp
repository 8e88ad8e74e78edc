// The window reads a disk the user may not open through the descriptor that
// UDisks2 hands over, against a stand-in service on a private bus; a refusal
// or a system without UDisks2 shows its message and leaves the list alone.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTreeWidget>
#include <filesystem>

#include "app/language_text.h"
#include "app/main_wnd.h"
#include "app/results_page.h"
#include "gui/gui_support.h"
#include "platform/disk_table.h"
#include "platform/os_error.h"
#include "support/fake_udisks.h"
#include "support/planted_image.h"

namespace pellmoor {
namespace {

namespace fs = std::filesystem;

// Builds a FAT image holding one deleted photo, then opens the window on a device path that this
// process cannot read, so that the disk can be reached only through UDisks2.
class WindowUdisksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::FakeUdisks::Available()) GTEST_SKIP() << "dbus-daemon or python3-dbus missing";
    backing_ = dir_ / "card.img";
    if (!test::MakeFatImage(backing_, 8, 12)) GTEST_SKIP() << "mkfs.vfat is not installed";
    const std::string image = "MTOOLS_SKIP_CHECK=1 -i '" + backing_.string() + "' ";
    const auto original = test::kSampleOriginals / "pic1/debian_logo.jpg";
    if (!fs::exists(original)) GTEST_SKIP() << "forensics-samples-files is not installed";
    photo_ = dir_ / "holiday photo.jpg";
    fs::copy_file(original, photo_);
    // A fixed modification time is given to the photo before it goes onto the card.
    test::RunCommand("touch -d 2024-05-01T10:00:00 '" + photo_.string() + "'");
    // Deleted from the card: what a scan finds.
    ASSERT_EQ(test::RunCommand("MTOOLS_SKIP_CHECK=1 mcopy -m -i '" + backing_.string() + "' '" + photo_.string() +
                               "' ::/ && MTOOLS_SKIP_CHECK=1 mdel -i '" + backing_.string() + "' '::/holiday photo.jpg'"),
              0);
    test::UseShippedLanguages(config_.path());
  }

  // The window over the real disks and, as a disk of its own, a path the
  // process may not open; its node is selected.
  void OpenWindowOn(const std::string& device) {
    int disk = -1;
    // Registers the path as a disk and returns its disk number, which is used to find its row in
    // the list.
    ASSERT_EQ(AttachDiskImage(device, &disk), 0);
    window_ = std::make_unique<app::CMainWnd>();
    ASSERT_TRUE(window_->Create());
    window_->show();
    list_ = window_->FindControl<QTreeWidget>("DiskList");
    // Only the child (partition-level) rows are searched, and the loop stops at the first match
    // because node_ is then set.
    for (int d = 0; d < list_->topLevelItemCount() && !node_; ++d)
      for (int p = 0; p < list_->topLevelItem(d)->childCount(); ++p) {
        const app::ScanTarget* t = window_->TargetOf(list_->topLevelItem(d)->child(p));
        if (t && !t->isImage && t->volume.diskNumber == disk) node_ = list_->topLevelItem(d)->child(p);
      }
    ASSERT_NE(node_, nullptr);
    // The open must have been refused; otherwise the scan would not need the descriptor handed
    // over by the service.
    ASSERT_EQ(window_->TargetOf(node_)->volume.openStatus, kErrorAccessDenied);
    list_->setCurrentItem(node_);
  }

  std::vector<std::string> ListTexts() const {
    std::vector<std::string> texts;
    for (int d = 0; d < list_->topLevelItemCount(); ++d)
      for (int p = -1; p < list_->topLevelItem(d)->childCount(); ++p) {
        const QTreeWidgetItem* n = p < 0 ? list_->topLevelItem(d) : list_->topLevelItem(d)->child(p);
        texts.push_back((n->text(0) + "|" + n->text(1) + "|" + n->text(2)).toStdString());
      }
    return texts;
  }

  // Sends the notification the control would send, without a real mouse click.
  void Click(const char* name) { window_->SendNotify("click", window_->FindControl(name)); }

  test::TempDir dir_, config_;
  fs::path backing_, photo_;
  std::unique_ptr<app::CMainWnd> window_;
  QTreeWidget* list_ = nullptr;
  QTreeWidgetItem* node_ = nullptr;
};

TEST_F(WindowUdisksTest, ScanAndRecoveryReadTheDiskThroughTheHandedOverDescriptor) {
  // The unreadable file has the image's size, and the service hands over a descriptor to the image
  // when that path is opened.
  const std::string device = test::MakeUnreadableFile(dir_ / "sdz", fs::file_size(backing_)).string();
  test::FakeUdisks udisks({{{device, backing_.string()}}, {}, false});
  ASSERT_TRUE(udisks.running());
  test::ScopedNoFileReadOverride asUser;
  OpenWindowOn(device);
  // The disk lists as one whole-disk row (its table could not be read): a
  // deep scan reads the FAT volume at its start.
  Click("BtnDeepRecovery");
  // Switching to deep recovery may change the selection, so the node is chosen again before the
  // scan.
  list_->setCurrentItem(node_);
  test::MessageBoxAnswers answers;
  Click("BtnScan");
  ASSERT_TRUE(test::ProcessEventsUntil([this] { return window_->CurrentPage() == app::kPageResults; }))
      << (answers.texts.empty() ? "" : answers.texts.front().toStdString());
  const auto& groups = window_->ResultsPage()->groups();
  ASSERT_TRUE(groups.count("jpg"));
  EXPECT_EQ(groups.at("jpg").size(), 1u);

  // Recovered through the same descriptor: the photo as it was.
  test::TempDir out;
  window_->SetFolderChooser([&out](const QString&) { return QString::fromStdString(out.path().string()); });
  app::TypeTreeModel* tree = window_->ResultsPage()->treeModel();
  // Ticking each top-level row of the type tree ticks every file found.
  for (int row = 0; row < tree->rowCount(); ++row) tree->setData(tree->index(row, 0), Qt::Checked, Qt::CheckStateRole);
  test::AnswerNextModal([](QWidget* modal) {
    auto* finish = modal->findChild<QPushButton*>("FinishBtn");
    ASSERT_NE(finish, nullptr);
    // Finish shows only once the recovery has ended.
    ASSERT_TRUE(test::ProcessEventsUntil([finish] { return finish->isVisible(); }));
    finish->click();
  });
  Click("BtnRecover");
  fs::path recovered;
  for (const auto& entry : fs::recursive_directory_iterator(out.path()))
    if (entry.path().filename() == "holiday photo.jpg") recovered = entry.path();
  ASSERT_FALSE(recovered.empty());
  EXPECT_EQ(test::Sha256Of(recovered), test::Sha256Of(photo_));
  // Exactly one read-only OpenDevice request is made, so the scan and the recovery both use the
  // descriptor from that single request.
  EXPECT_EQ(udisks.Calls(), std::vector<std::string>{"OpenDevice " + device + " r no_user_interaction=0"});
}

TEST_F(WindowUdisksTest, RefusalOrNoUdisksShowsItsMessageAndKeepsTheList) {
  struct Case {
    const char* name;
    bool service;
    const char* message;
  };
  const Case cases[] = {{"polkit refuses", true, "MSG0241"}, {"no UDisks2 on the bus", false, "MSG0242"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string device = test::MakeUnreadableFile(dir_ / (std::string("sd-") + c.name), fs::file_size(backing_)).string();
    std::unique_ptr<test::FakeUdisks> udisks;
    if (c.service) {
      udisks = std::make_unique<test::FakeUdisks>(test::FakeUdisksSetup{{}, {device}, false});
      ASSERT_TRUE(udisks->running());
    } else {
      ::setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + (dir_ / "no-bus").string()).c_str(), 1);
    }
    test::ScopedNoFileReadOverride asUser;
    // OpenWindowOn searches only while node_ is null, so the previous case's node must be cleared.
    node_ = nullptr;
    OpenWindowOn(device);
    const auto before = ListTexts();
    const int page = window_->CurrentPage();
    {
      test::MessageBoxAnswers answers;
      Click("BtnScan");
      // The scan shows its message asynchronously, so events are processed until a box has been
      // answered.
      ASSERT_TRUE(test::ProcessEventsUntil([&] { return !answers.texts.empty(); }));
      QString expected = app::Msg(c.message);
      if (!c.service) expected = expected.arg(QString::fromStdString(device));
      EXPECT_EQ(answers.texts, std::vector<QString>{expected});
    }
    EXPECT_EQ(window_->CurrentPage(), page);
    EXPECT_EQ(ListTexts(), before);
    EXPECT_EQ(list_->currentItem(), node_);
    if (udisks) EXPECT_EQ(udisks->Calls(), std::vector<std::string>{"OpenDevice " + device + " r no_user_interaction=0"});
    else ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    // Each case builds a new window, which lists the disks afresh, including that case's device.
    window_.reset();
  }
}

}  // namespace
}  // namespace pellmoor
