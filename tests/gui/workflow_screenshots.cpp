// Screenshots of the recovery workflow at work, for review by eye (not a test):
//   workflow_screenshots OUTPUT_FOLDER VOLUME_IMAGE
// A deep scan of VOLUME_IMAGE (big enough to take a few seconds, such as the
// many-files NTFS volume), its listing, the results page, the recovery with
// its detail list, and an image copy of the volume attached as a disk; in
// every shipped language.
#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <cstdio>
#include <functional>

#include "app/main_wnd.h"
#include "app/results_page.h"
#include "gui/gui_support.h"
#include "platform/disk_table.h"
#include "ui/language_manager.h"

using namespace pellmoor;

namespace {

void Save(QWidget* widget, const QString& path) {
  if (!widget->grab().save(path)) std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
  else std::printf("%s\n", qPrintable(path));
}

// Calls `act` on every modal window that opens while it is installed, once each.
class ModalWatcher : public QObject {
 public:
  explicit ModalWatcher(std::function<void(QWidget*)> act) : act_(std::move(act)) {
    connect(&poll_, &QTimer::timeout, this, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal || !modal->isVisible() || modal == last_) return;
      last_ = modal;
      act_(modal);
    });
    poll_.start(10);
  }

 private:
  std::function<void(QWidget*)> act_;
  QTimer poll_;
  QWidget* last_ = nullptr;
};

void After(int ms, std::function<void()> then) { QTimer::singleShot(ms, then); }

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc < 3) {
    std::fprintf(stderr, "usage: workflow_screenshots OUTPUT_FOLDER VOLUME_IMAGE\n");
    return 2;
  }
  const QString out = argv[1];
  const QString volume = QFileInfo(argv[2]).absoluteFilePath();
  QDir().mkpath(out);
  test::TempDir config, recovered;
  test::UseShippedLanguages(config.path());
  int disk = -1;
  AttachDiskImage(volume.toStdString(), &disk);

  for (const QString& language : {"English", "German"}) {
    ui::GetLanguageManager().SetLanguage(language);
    const QString prefix = out + "/" + language.toLower() + "_";
    app::CMainWnd window;
    window.Create();
    window.resize(960, 600);
    window.show();
    window.SetFolderChooser([&](const QString&) { return QString::fromStdString(recovered.path().string()); });
    window.SetSavePathChooser([&](const QString&) { return out + "/copy.img"; });

    ModalWatcher watcher([&](QWidget* modal) {
      const QString name = modal->objectName();
      if (name == "ScanProcessWnd") {
        After(1500, [=] { Save(modal, prefix + "scan_at_work.png"); });
      } else if (name == "SearchProcessWnd") {
        Save(modal, prefix + "listing_at_work.png");
      } else if (name == "RecoverProcessWnd") {
        After(200, [=] {
          Save(modal, prefix + "recovery_at_work.png");
          modal->findChild<QPushButton*>("DetailBtn")->click();
          After(400, [=] { Save(modal, prefix + "recovery_details_at_work.png"); });
        });
        auto* finish = modal->findChild<QPushButton*>("FinishBtn");
        auto* done = new QTimer(modal);
        QObject::connect(done, &QTimer::timeout, modal, [=] {
          if (!finish->isVisible()) return;
          done->stop();
          After(300, [=] {
            Save(modal, prefix + "recovery_done.png");
            finish->click();
          });
        });
        done->start(50);
      } else if (name == "CreateImageProcessWnd") {
        After(700, [=] { Save(modal, prefix + "image_at_work.png"); });
      } else if (name == "UIMessageBox") {
        After(100, [=] {
          Save(modal, prefix + "question_" + QString::number(QDateTime::currentMSecsSinceEpoch() % 100000) + ".png");
          // A saved deep scan is started afresh; the new image is not scanned.
          if (auto* cancel = modal->findChild<QPushButton*>("cancelbtn"); cancel && cancel->isVisible()) cancel->click();
          else modal->findChild<QPushButton*>("okbtn")->click();
        });
      }
    });

    window.SendNotify("click", window.FindControl("BtnDeepRecovery"));
    window.AddImageTarget(volume);
    QApplication::processEvents();
    window.SendNotify("click", window.FindControl("BtnScan"));
    test::ProcessEventsUntil([&] { return window.CurrentPage() == app::kPageResults; });
    QApplication::processEvents();
    Save(&window, prefix + "results.png");
    window.FindControl<QCheckBox>("ChkAllListSel")->setChecked(true);
    QApplication::processEvents();
    Save(&window, prefix + "results_ticked.png");
    // The folder view with the first folder below the first root chosen.
    window.FindControl<QToolButton>("BtnViewByFolder")->click();
    QApplication::processEvents();
    auto* tree = window.FindControl<QTreeView>("TypeTree");
    const QModelIndex firstFolder = tree->model()->index(0, 0, tree->model()->index(0, 0));
    if (firstFolder.isValid()) tree->setCurrentIndex(firstFolder);
    QApplication::processEvents();
    Save(&window, prefix + "results_by_folder.png");
    tree->setCurrentIndex(tree->model()->index(0, 0));
    QApplication::processEvents();
    Save(&window, prefix + "results_by_folder_root.png");
    window.FindControl<QToolButton>("BtnViewByType")->click();
    QApplication::processEvents();
    window.SendNotify("click", window.FindControl("BtnRecover"));
    QApplication::processEvents();

    // The volume attached as a disk, copied into an image.
    window.SendNotify("click", window.FindControl("BtnCreateImageMode"));
    auto* list = window.FindControl<QTreeWidget>("DiskList");
    for (int d = 0; d < list->topLevelItemCount(); ++d)
      for (int p = 0; p < list->topLevelItem(d)->childCount(); ++p) {
        const app::ScanTarget* t = window.TargetOf(list->topLevelItem(d)->child(p));
        if (t && !t->isImage && t->volume.diskNumber == disk) list->setCurrentItem(list->topLevelItem(d)->child(p));
      }
    QApplication::processEvents();
    Save(&window, prefix + "image_mode.png");
    window.SendNotify("click", window.FindControl("BtnCreateImage"));
    QDir().remove(out + "/copy.img");
  }
  return 0;
}
