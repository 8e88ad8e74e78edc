// Screenshots of the preview for review by eye (not a test):
//   gui_preview_screenshots OUTPUT_FOLDER
// The results page of the main window previewing a photo, a document, a PDF
// and an archive from scanned images, and the preparation window, in every
// shipped language.
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QTreeWidget>
#include <cstdio>

#include "app/main_wnd.h"
#include "app/preview_pane.h"
#include "app/preview_process_wnd.h"
#include "engine/preview_file.h"
#include "gui/gui_support.h"
#include "gui/preview_images.h"
#include "preview/preview_fixture.h"
#include "ui/language_manager.h"

using namespace pellmoor;

namespace {

void Save(QWidget* widget, const QString& path) {
  QApplication::processEvents();
  if (!widget->grab().save(path)) std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
  else std::printf("%s\n", qPrintable(path));
}

struct Shot {
  test::ScannedArea* area;
  const char* name;
  const char* type;
  const char* file;  // the PNG's name
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: gui_preview_screenshots OUTPUT_FOLDER\n");
    return 2;
  }
  const QString out = argv[1];
  QDir().mkpath(out);
  test::TempDir config, dir;
  test::UseShippedLanguages(config.path());
  const auto sample = test::ScanForensicsSample(dir.path());
  const auto own = test::ScanOwnImage(dir.path());
  if (!sample || !own) {
    std::fprintf(stderr, "the sample images could not be made\n");
    return 1;
  }
  const Shot shots[] = {
      {sample.get(), "IMG_20191224_234846.jpg", "JPG", "photo"},
      {sample.get(), "d-text.docx", "DOCX", "document"},
      {sample.get(), "d-text.pdf", "PDF", "pdf"},
      {own.get(), "Holiday listing.zip", "ZIP", "archive"},
      {own.get(), "Blob data.dat", "DAT", "data"},
      {sample.get(), "text2", "", "folder"},
  };
  PreviewTools tools = test::ToolsFor(dir.path());
  tools.scanLogFolder = ScanLogFolderPath();

  for (const QString& language : {"English", "German"}) {
    ui::GetLanguageManager().SetLanguage(language);
    const QString prefix = out + "/" + language.toLower() + "_preview_";
    app::CMainWnd window;
    window.Create();
    window.show();
    window.resize(1000, 640);
    // The results page as a scan leaves it: its rows are the shots' files.
    window.FindControl<QStackedWidget>("TabPage")->setCurrentIndex(app::kPageResults);
    auto* list = window.FindControl<QTreeWidget>("FileList");
    for (const Shot& shot : shots) {
      const FileEntryRecord* record = shot.area->Find(shot.name);
      if (!record) continue;
      auto* row = new QTreeWidgetItem(list, {QString(), shot.name, QString(), QString::number(record->size),
                                             shot.type, QString(), QString()});
      row->setCheckState(0, Qt::Unchecked);
    }
    auto* box = window.FindControl<QTextBrowser>("PreviewEdit");
    app::CPreviewPane pane(&window, box, tools);
    for (int i = 0; i < static_cast<int>(std::size(shots)); ++i) {
      const Shot& shot = shots[i];
      const FileEntryRecord* record = shot.area->Find(shot.name);
      if (!record) continue;
      list->setCurrentItem(list->topLevelItem(i));
      pane.ShowRecord(record, shot.area->engine.get());
      Save(&window, prefix + shot.file + ".png");
    }

    // The preparation window as it opens over the main window.
    app::CPreviewWnd state(*sample->Find("d-debian.jpg"));
    app::CPreviewProcessWnd progress(&window, &state, nullptr, nullptr, tools);
    progress.Create();
    progress.setModal(false);
    progress.show();
    if (!progress.grab().save(prefix + "process.png")) std::fprintf(stderr, "cannot write the window\n");
    else std::printf("%s\n", qPrintable(prefix + "process.png"));
    QApplication::processEvents();
  }
  return 0;
}
