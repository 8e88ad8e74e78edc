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
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <cstdio>
#include <functional>

#include "app/main_wnd.h"
#include "app/results_page.h"
#include "app/search_process_wnd.h"
#include "app/workflow/list_filter.h"
#include "gui/gui_support.h"
#include "gui/screenshot_support.h"
#include "platform/disk_table.h"
#include "ui/language_manager.h"

using namespace pellmoor;

namespace {

// The window may have closed (and gone) before a delayed shot is due.
void Save(const QPointer<QWidget>& widget, const QString& path) {
  if (!widget || !widget->isVisible()) {
    std::fprintf(stderr, "gone before its shot: %s\n", qPrintable(path));
    return;
  }
  test::SaveShot(widget, path);
}

// Calls `act` on every modal window that opens while it is installed, once each.
class ModalWatcher : public QObject {
 public:
  explicit ModalWatcher(std::function<void(QWidget*)> act) : act_(std::move(act)) {
    connect(&poll_, &QTimer::timeout, this, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal || !modal->isVisible() || modal == last_.data()) return;
      last_ = modal;
      act_(modal);
    });
    poll_.start(10);
  }

 private:
  std::function<void(QWidget*)> act_;
  QTimer poll_;
  QPointer<QWidget> last_;
};

void After(int ms, std::function<void()> then) { QTimer::singleShot(ms, then); }

// An engine whose listing reports its progress slowly, so that the listing
// window can be seen at work: a listing of a few dozen files is over at once.
class SlowListing : public test::DelegatingEngine {
 public:
  using DelegatingEngine::DelegatingEngine;
  int SetListCallback(ListProgressCallback c, void* x) override {
    callback_ = c;
    context_ = x;
    return real_->SetListCallback(c, x);
  }
  int ListByType(const char16_t* f, std::vector<FileEntryRecord>* o) override {
    for (int percent = 0; callback_ && percent < 60; percent += 4) {
      if (const int answer = callback_(context_, percent, 0)) return answer;
      QThread::msleep(60);
    }
    return real_->ListByType(f, o);
  }

 private:
  ListProgressCallback callback_ = nullptr;
  void* context_ = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
  test::ScreenshotProgram program(argc, argv, 2, "workflow_screenshots OUTPUT_FOLDER VOLUME_IMAGE");
  if (!program.ok()) return 2;
  const QString out = program.out();
  const QString volume = QFileInfo(argv[2]).absoluteFilePath();
  test::TempDir recovered;
  int disk = -1;
  AttachDiskImage(volume.toStdString(), &disk);

  for (const QString language : {"English", "German"}) {  // a copy each: the list holds C strings
    ui::GetLanguageManager().SetLanguage(language);
    const QString prefix = out + "/" + language.toLower() + "_";
    app::CMainWnd window;
    window.Create();
    window.resize(960, 600);
    window.show();
    window.SetFolderChooser([&](const QString&) { return QString::fromStdString(recovered.path().string()); });
    window.SetSavePathChooser([&](const QString&) { return out + "/copy.img"; });

    ModalWatcher watcher([&](QWidget* shown) {
      const QPointer<QWidget> modal(shown);
      const QString name = modal->objectName();
      if (name == "ScanProcessWnd") {
        After(150, [=] { Save(modal, prefix + "scan_at_work.png"); });
      } else if (name == "SearchProcessWnd") {
        After(400, [=] { Save(modal, prefix + "listing_at_work.png"); });
      } else if (name == "RecoverProcessWnd") {
        Save(modal, prefix + "recovery_at_work.png");
        auto* finish = modal->findChild<QPushButton*>("FinishBtn");
        auto* done = new QTimer(modal);
        QObject::connect(done, &QTimer::timeout, modal, [=] {
          if (!finish->isVisible()) return;
          done->stop();
          After(300, [=] {
            Save(modal, prefix + "recovery_done.png");
            if (!modal) return;
            modal->findChild<QPushButton*>("DetailBtn")->click();
            After(400, [=] {
              Save(modal, prefix + "recovery_details.png");
              if (modal) finish->click();
            });
          });
        });
        done->start(50);
      } else if (name == "CreateImageProcessWnd") {
        After(400, [=] { Save(modal, prefix + "image_at_work.png"); });
      } else if (name == "UIMessageBox") {
        After(100, [=] {
          Save(modal, prefix + "question_" + QString::number(QDateTime::currentMSecsSinceEpoch() % 100000) + ".png");
          if (!modal) return;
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
    window.resize(800, 500);
    Save(&window, prefix + "results_800x500.png");
    window.resize(1280, 760);
    Save(&window, prefix + "results_1280x760.png");
    window.resize(960, 600);
    {
      // The listing again, slowed down so that it is caught at work.
      std::vector<app::ScanTarget*> scanned;
      for (const auto& target : window.Targets())
        if (target->engine) {
          target->engine = std::make_unique<SlowListing>(std::move(target->engine));
          scanned.push_back(target.get());
        }
      app::CSearchProcessWnd listing(&window, scanned, app::BuildListFilter({}));
      if (listing.Create()) listing.ShowModal();
    }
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
