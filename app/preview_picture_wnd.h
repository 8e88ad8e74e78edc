#pragma once

#include <QString>

class QWidget;

namespace pellmoor::app {

// The previewed picture (a photo, a PDF's first page, a film's still) in a
// window of its own, as large as the screen allows, titled with the file's
// name. Returns when the window is closed.
void ShowPictureLarger(QWidget* owner, const QString& picturePath, const QString& title);

}  // namespace pellmoor::app
