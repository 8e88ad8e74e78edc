// Screenshots of the preview for review by eye (not a test):
//   gui_preview_screenshots OUTPUT_FOLDER
// The results page of the main window previewing a photo, a document, a PDF
// and an archive from scanned images, and the preparation window, in every
// shipped language.
#include <QApplication>
#include <QLabel>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QAbstractButton>
#include <QTreeView>
#include <QTreeWidget>
#include <cstdio>

#include "app/main_wnd.h"
#include "app/results_page.h"
#include "app/preview_pane.h"
#include "app/preview_process_wnd.h"
#include "engine/preview_file.h"
#include "gui/gui_support.h"
#include "gui/screenshot_support.h"
#include "gui/preview_images.h"
#include "preview/preview_fixture.h"
#include "ui/language_manager.h"

using namespace pellmoor;

namespace {

void Save(QWidget* widget, const QString& path) {
  QApplication::processEvents();
  QApplication::processEvents();
  test::SaveShot(widget, path);
}

// Selects the row of `name`; says so when it is not listed.
bool SelectFile(app::CMainWnd& window, const std::string& name) {
  if (test::SelectFileRow(window, name)) return true;
  std::fprintf(stderr, "%s is not in the results\n", name.c_str());
  return false;
}

// Scans the selected node quickly; true when the results page shows.
bool Scan(app::CMainWnd& window) {
  window.SendNotify("click", window.FindControl("BtnScan"));
  return test::ProcessEventsUntil([&] { return window.CurrentPage() == app::kPageResults; });
}

struct Shot {
  const char* name;
  const char* file;  // the PNG's name
};

}  // namespace

int main(int argc, char** argv) {
  test::ScreenshotProgram program(argc, argv, 1, "gui_preview_screenshots OUTPUT_FOLDER");
  if (!program.ok()) return 2;
  const QString out = program.out();
  test::TempDir dir;
  // Made (and the sample attached as a disk) by the preview tests' fixtures.
  const auto sample = test::ScanForensicsSample(dir.path());
  const auto own = test::ScanOwnImage(dir.path());
  if (!sample || !own) {
    std::fprintf(stderr, "the sample images could not be made\n");
    return 1;
  }
  const Shot sampleShots[] = {{"IMG_20191224_234846.jpg", "photo"}, {"d-text.docx", "document"}, {"d-text.pdf", "pdf"}};
  const Shot ownShots[] = {{"Holiday listing.zip", "archive"}, {"Blob data.dat", "data"}};

  for (const QString language : {"English", "German"}) {  // a copy each: the list holds C strings
    ui::GetLanguageManager().SetLanguage(language);
    const QString prefix = out + "/" + language.toLower() + "_preview_";
    app::CMainWnd window;
    window.Create();
    window.show();
    window.resize(1000, 640);
    window.FillDiskList(app::CMainWnd::kFillArrived);
    window.SendNotify("click", window.FindControl("BtnDeletedRecovery"));

    // The sample's FAT partition, as the disk list shows it.
    auto* disks = window.FindControl<QTreeWidget>("DiskList");
    for (int d = 0; d < disks->topLevelItemCount(); ++d)
      for (int p = 0; p < disks->topLevelItem(d)->childCount(); ++p) {
        const app::ScanTarget* t = window.TargetOf(disks->topLevelItem(d)->child(p));
        if (t && !t->isImage && t->volume.attachedImage && t->volume.partitionNumber == 1 &&
            t->volume.devicePath.find("vfat") != std::string::npos)
          disks->setCurrentItem(disks->topLevelItem(d)->child(p));
      }
    if (!Scan(window)) return 1;
    for (const Shot& shot : sampleShots)
      if (SelectFile(window, shot.name)) Save(&window, prefix + shot.file + ".png");

    // A folder row of the folder view.
    window.FindControl<QAbstractButton>("BtnViewByFolder")->click();
    test::ProcessEventsUntil([&] { return window.ResultsPage()->folderModel()->rowCount() > 0; });
    auto* tree = window.FindControl<QTreeView>("TypeTree");
    tree->setCurrentIndex(window.ResultsPage()->folderModel()->index(0, 0));
    QApplication::processEvents();
    auto* files = window.FindControl<QTreeView>("FileList");
    app::FileListModel* rows = window.ResultsPage()->fileModel();
    for (int row = 0; row < rows->rowCount(); ++row)
      if (rows->RecordAt(row)->isFolder) {
        files->setCurrentIndex(rows->index(row, app::kColumnName));
        Save(&window, prefix + "folder.png");
        break;
      }

    window.FindControl<QAbstractButton>("BtnViewByType")->click();
    window.SendNotify("click", window.FindControl("BtnPrev"));
    window.AddImageTarget(QString::fromStdString((dir.path() / "own.img").string()));
    if (!Scan(window)) return 1;
    for (const Shot& shot : ownShots)
      if (SelectFile(window, shot.name)) Save(&window, prefix + shot.file + ".png");

    // The preparation window as it opens over the main window.
    app::CPreviewWnd state(*sample->Find("d-debian.jpg"));
    app::CPreviewProcessWnd progress(&window, &state, nullptr, nullptr, PreviewTools{});
    progress.Create();
    progress.setModal(false);
    progress.show();
    // Grabbed before its worker's end is seen: the window closes then.
    test::SaveShot(&progress, prefix + "process.png");
  }
  return 0;
}
