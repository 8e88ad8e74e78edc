#include "gui/gui_support.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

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
    if (!modal || !modal->isVisible()) return;
    poll->stop();
    poll->deleteLater();
    answer(modal);
  });
  poll->start();
}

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

}  // namespace pellmoor::test
