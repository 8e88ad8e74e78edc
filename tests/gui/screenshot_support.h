#pragma once
// The start every screenshot program shares: Qt's offscreen platform unless a
// display is there, the application, OUTPUT_FOLDER (the first argument)
// made, and the shipped languages read from a fresh user folder.

#include <QApplication>
#include <QString>

#include "support/test_support.h"

class QWidget;

namespace pellmoor::test {

class ScreenshotProgram {
 public:
  // usage: the line shown when fewer than `arguments` arguments follow the
  // program's name.
  ScreenshotProgram(int& argc, char** argv, int arguments, const char* usage);

  // False after the usage line was shown: the program ends with 2.
  bool ok() const { return ok_; }
  const QString& out() const { return out_; }

 private:
  static int& ChoosePlatform(int& argc);

  QApplication app_;
  TempDir config_;
  bool ok_ = false;
  QString out_;
};

// Saves the widget's picture and prints its path, or says why it could not.
void SaveShot(QWidget* widget, const QString& path);

}  // namespace pellmoor::test
