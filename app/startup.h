#pragma once
// Start and end of the desktop program: one copy per user, the picture
// formats the preview needs, the main window, and the clean-up at exit.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace pellmoor::app {

// The formats of jpeg, png, gif and bmp that are not in `available`.
QStringList MissingImageFormats(const QList<QByteArray>& available);

// When a picture format is missing, shows the failure text in a plain system
// message box (caption "Information") and returns false.
bool CheckImageFormats(const QList<QByteArray>& available);

// Ends our own preview players (only the programs beside this one) and
// deletes the preview's "tmp.avi" in the ScanLog folder.
void CleanUpAtExit(const QString& programFolder);

}  // namespace pellmoor::app

namespace pellmoor::ui {
class CSingleInstance;
}

namespace pellmoor::app {

// True when another copy runs and this start must end: the first copy was
// asked to raise its window, or, when it cannot be reached, the user was told
// that the program is running.
bool HandOverToFirstCopy(ui::CSingleInstance& instance);

// The whole program; returns the process's exit status (0 in every case).
int RunDesktopProgram(int argc, char** argv);

}  // namespace pellmoor::app
