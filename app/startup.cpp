/*
 * Starts and ends the desktop program. RunDesktopProgram answers --version before any QApplication
 * exists, then parses the command line, hands over to a copy already running, and checks the
 * picture formats. It then creates, centres and shows the main window and runs the event loop. The
 * --attach images and the --start-check quit are posted with zero-delay timers, so they run once
 * the loop has started. After the window is destroyed, the preview players are ended and the
 * temporary video is removed.
 */
#include "app/startup.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QImageReader>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <cstring>

#include "app/main_wnd.h"
#include "engine/preview_file.h"
#include "platform/processes.h"
#include "ui/language_manager.h"
#include "ui/message_box.h"
#include "ui/single_instance.h"

namespace pellmoor::app {

namespace {

// The exact texts of start-up; the language file may give them in another language.
constexpr char kRunningText[] = "Varnholt Pellmoor is running.";
constexpr char kFormatFailureText[] =
    "COM component registration failed, the application can not complete initialization!";

// An empty text from the language file means it has none for the key, so the built-in text is
// used.
QString MessageOr(const char* key, const char* fallback) {
  const QString text = ui::GetLanguageManager().Message(key);
  return text.isEmpty() ? QString(fallback) : text;
}

void CentreOnScreen(QWidget* window) {
  const QRect screen = window->screen()->availableGeometry();
  // Puts the window's centre on the available area's centre: a 450x250 window on a 1920x1040 area
  // at the origin lands at (734, 394), as QRect::center gives (959, 519).
  window->move(screen.center() - QPoint(window->width() / 2, window->height() / 2));
}

}  // namespace

QStringList MissingImageFormats(const QList<QByteArray>& available) {
  QStringList missing;
  // All four formats are checked, so the list names every missing one, not just the first.
  for (const char* format : {"jpeg", "png", "gif", "bmp"})
    if (!available.contains(QByteArray(format))) missing << format;
  return missing;
}

bool CheckImageFormats(const QList<QByteArray>& available) {
  if (MissingImageFormats(available).isEmpty()) return true;
  // The message does not say which format is missing.
  QMessageBox::information(nullptr, "Information", MessageOr("MSG1231", kFormatFailureText));
  return false;
}

void CleanUpAtExit(const QString& programFolder) {
  for (const char* player : {"Player", "Player1"})
    EndProcessesRunning((programFolder + "/" + player).toStdString());
  QFile::remove(QString::fromStdString(ScanLogFolderPath() + "tmp.avi"));
}

bool HandOverToFirstCopy(ui::CSingleInstance& instance) {
  // Acquire succeeding makes this the first copy, so start-up goes on.
  if (instance.Acquire()) return false;
  if (!instance.AskFirstToRaise())
    ui::ShowMessageBox(ui::kMessageInformation, nullptr, MessageOr("MSG1230", kRunningText));
  return true;
}

int RunDesktopProgram(int argc, char** argv) {
  // Answered before the application starts, so that it needs no display.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0 || std::strcmp(argv[i], "-v") == 0) {
      std::printf("pellmoor-gui %s\n", PELLMOOR_VERSION);
      return 0;
    }
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName("pellmoor-gui");
  QApplication::setApplicationVersion(PELLMOOR_VERSION);
  QApplication::setDesktopFileName("pellmoor-gui");

  QCommandLineParser parser;
  parser.setApplicationDescription("Free Pellmoor: finds lost files on disks, partitions and disk images");
  parser.addHelpOption();
  parser.addVersionOption();
  const QCommandLineOption attach("attach", "List an image file of a whole disk as a disk.", "IMAGE");
  parser.addOption(attach);
  const QCommandLineOption startCheck(
      "start-check", "Start, show the main window and quit at once: checks that an installation starts.");
  parser.addOption(startCheck);
  // QCommandLineParser::process handles --help, --version and unknown options itself and ends the
  // process on them.
  parser.process(app);

  ui::CSingleInstance instance("pellmoor-gui");
  if (HandOverToFirstCopy(instance)) return 0;
  // A missing picture format ends start-up with status 0 after the message.
  if (!CheckImageFormats(QImageReader::supportedImageFormats())) return 0;

  {
    // The block ends the window's life before the clean-up below runs.
    CMainWnd window;
    // A failed window returns 1 only under --start-check, so an installation check sees the
    // failure; otherwise it returns 0.
    if (!window.Create()) return parser.isSet(startCheck) ? 1 : 0;
    CentreOnScreen(&window);
    QObject::connect(&instance, &ui::CSingleInstance::raiseRequested, &window,
                     &CMainWnd::RaiseFromOtherInstance);
    window.show();
    window.activateWindow();
    // Said once the window shows: an --attach file that is no disk image.
    if (const QStringList images = parser.values(attach); !images.isEmpty())
      QTimer::singleShot(0, &window, [&window, images] { window.AttachDiskImages(images); });
    // This is posted after the attach call, so under --start-check both still run, in that order,
    // before the loop quits.
    if (parser.isSet(startCheck)) QTimer::singleShot(0, &app, &QCoreApplication::quit);
    app.exec();
  }
  // Runs after the event loop has returned and the window is gone.
  CleanUpAtExit(QCoreApplication::applicationDirPath());
  return 0;
}

}  // namespace pellmoor::app
