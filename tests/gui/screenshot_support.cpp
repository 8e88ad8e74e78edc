/*
 * Shared start of the screenshot programs: ChoosePlatform runs in the constructor's initializer
 * list, so the platform is chosen before QApplication reads it. After that the output folder is
 * made and the languages are loaded. SaveShot grabs a widget and prints the PNG's path.
 */
#include "gui/screenshot_support.h"

#include <QDir>
#include <QWidget>
#include <cstdio>

#include "gui/gui_support.h"

namespace pellmoor::test {

int& ScreenshotProgram::ChoosePlatform(int& argc) {
  // Before the application exists: it reads the platform once.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  return argc;
}

ScreenshotProgram::ScreenshotProgram(int& argc, char** argv, int arguments, const char* usage)
    : app_(ChoosePlatform(argc), argv) {
  // With `arguments` at 1, argc must be at least 2 (the program's name and OUTPUT_FOLDER);
  // otherwise ok_ stays false.
  if (argc < arguments + 1) {
    std::fprintf(stderr, "usage: %s\n", usage);
    return;
  }
  out_ = argv[1];
  QDir().mkpath(out_);
  UseShippedLanguages(config_.path());
  ok_ = true;
}

void SaveShot(QWidget* widget, const QString& path) {
  if (!widget->grab().save(path)) std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
  else std::printf("%s\n", qPrintable(path));
}

}  // namespace pellmoor::test
