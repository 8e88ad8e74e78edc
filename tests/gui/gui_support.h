#pragma once
// Shared by the window tests: the languages of the source tree, modal boxes
// answered from a timer, and a disk list from laid-out disks.

#include <QApplication>
#include <QString>
#include <functional>
#include <ostream>
#include <string>

#include "support/test_support.h"

// Readable QStrings in test failure messages.
inline std::ostream& operator<<(std::ostream& os, const QString& text) {
  return os << text.toStdString();
}
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace pellmoor::test {

// Points the language manager at the shipped languages and a fresh user folder.
void UseShippedLanguages(const std::filesystem::path& userConfigFolder);

// Runs `answer` on the next modal window that opens (a message box), which
// must close it. Returns at once; the answer runs inside the modal loop.
void AnswerNextModal(std::function<void(QWidget*)> answer);

// Processes events until `done` holds or a generous limit passes; false on the limit.
bool ProcessEventsUntil(const std::function<bool()>& done);

// A whole-disk image with an MBR: FAT32 "CAMERA" at 2048, a gap, a logical
// FAT16 "NOTES" partition, and a trailing gap (200 MiB, sparse).
std::filesystem::path MakeMbrImage(const std::filesystem::path& dir);

}  // namespace pellmoor::test
