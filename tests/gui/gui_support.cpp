/*
 * Helpers behind the window tests: they point the language manager at the source tree, pump Qt
 * events until a condition or a 20-second limit, answer modal windows from 20 ms timers, build a
 * partitioned disk image with shell tools, and select a result row through the type tree and the
 * file list. The modal helpers poll from timers because the timers keep firing inside a modal's
 * own event loop while the test's code is blocked.
 */
#include "gui/gui_support.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <QTreeView>

#include "app/main_wnd.h"
#include "app/results_page.h"
#include "ui/language_manager.h"

namespace pellmoor::test {

void UseShippedLanguages(const std::filesystem::path& userConfigFolder) {
  ui::SetLanguageManagerFolders(QString::fromStdString((SourceDir() / "app").string()),
                                QString::fromStdString(userConfigFolder.string()));
}

void AnswerNextModal(std::function<void(QWidget*)> answer) {
  auto* poll = new QTimer;
  poll->setInterval(20);
  QObject::connect(poll, &QTimer::timeout, [poll, answer] {
    QWidget* modal = QApplication::activeModalWidget();
    // Ticks pass until a modal is visible; the timer is stopped before answering, so it answers
    // one modal only.
    if (!modal || !modal->isVisible()) return;
    poll->stop();
    poll->deleteLater();
    answer(modal);
  });
  poll->start();
}

// The condition is checked before each 50 ms batch of events, so a condition that already holds
// returns true at once.
bool ProcessEventsUntil(const std::function<bool()>& done) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > 20000) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  return true;
}

std::filesystem::path MakeMbrImage(const std::filesystem::path& dir) {
  const auto image = dir / "mbr.img";
  std::string out;
  // Sectors of 512 bytes: a FAT32 partition at 2048, an extended one at 100000 holding a logical
  // FAT16 at 102048; mkfs.vfat takes 20480 1 KiB blocks. PATH gains /sbin for sfdisk and
  // mkfs.vfat.
  const int rc = RunCommand(
      "PATH=$PATH:/sbin:/usr/sbin; truncate -s 200M '" + image.string() +
          "' && printf 'label: dos\\nstart=2048, size=40960, type=c\\nstart=100000, size=200000, "
          "type=5\\nstart=102048, size=40960, type=6\\n' | sfdisk -q '" + image.string() +
          "' && mkfs.vfat -F 32 -n CAMERA --offset 2048 '" + image.string() +
          "' 20480 && mkfs.vfat -F 16 -n NOTES --offset 102048 '" + image.string() + "' 20480",
      &out);
  EXPECT_EQ(rc, 0) << out;
  return image;
}

bool SelectFileRow(app::CMainWnd& window, const std::string& name) {
  app::CResultsPage* page = window.ResultsPage();
  auto* tree = window.FindControl<QTreeView>("TypeTree");
  auto* files = window.FindControl<QTreeView>("FileList");
  app::TypeTreeModel* groups = page->treeModel();
  const QString group = QString::fromStdString(app::GroupOfName(name));
  for (int c = 0; c < groups->rowCount(); ++c)
    for (int g = 0; g < groups->rowCount(groups->index(c, 0)); ++g) {
      const QModelIndex node = groups->index(g, 0, groups->index(c, 0));
      // Every group node is checked and none breaks the loop, so the last node with the file's
      // group becomes current.
      if (node.data(app::kRoleGroup).toString() == group) tree->setCurrentIndex(node);
    }
  app::FileListModel* rows = page->fileModel();
  for (int row = 0; row < rows->rowCount(); ++row)
    if (std::string(rows->RecordAt(row)->name) == name) {
      files->setCurrentIndex(rows->index(row, app::kColumnName));
      return true;
    }
  return false;
}

MessageBoxAnswers::MessageBoxAnswers() {
  QObject::connect(&poll_, &QTimer::timeout, [this] {
    QWidget* modal = QApplication::activeModalWidget();
    // Any other modal, such as a progress window, is skipped and polled again next tick.
    if (!modal || !modal->isVisible() || modal->objectName() != "UIMessageBox") return;
    texts.push_back(modal->findChild<QLabel*>("message")->text());
    modal->findChild<QPushButton*>("okbtn")->click();
  });
  poll_.start(20);
}

}  // namespace pellmoor::test
