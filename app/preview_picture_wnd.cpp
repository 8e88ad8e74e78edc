/*
 * Shows a picture in its own modal dialog, fitted to 85% of the screen's free area and never drawn
 * larger than the picture itself. It uses the same allocation and pixel limits as the preview box.
 * When the header is unreadable, the picture has too many pixels or the decode fails, it returns
 * without showing anything.
 */
#include "app/preview_picture_wnd.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QImageReader>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/preview_box.h"

namespace pellmoor::app {

void ShowPictureLarger(QWidget* owner, const QString& picturePath, const QString& title) {
  QImageReader::setAllocationLimit(kPreviewPictureAllocationMiB);
  QImageReader reader(picturePath);
  reader.setAutoTransform(true);
  const QSize size = reader.size();
  if (!size.isValid() || qint64{size.width()} * size.height() > kMaxPreviewPicturePixels) return;
  // The size used when no screen can be found.
  QSize room(1024, 768);
  // A free area of 1920 x 1040 gives a room of 1632 x 884, so a 4000 x 3000 picture is shown at
  // 1178 x 884.
  if (const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen())
    room = screen->availableSize() * 0.85;
  // Fit the window's room, never drawn larger than the picture itself.
  const QSize shown = size.width() <= room.width() && size.height() <= room.height()
                          ? size
                          : size.scaled(room, Qt::KeepAspectRatio);
  // Decoding straight to the shown size keeps the memory in line with the window, not the file.
  reader.setScaledSize(shown);
  const QImage image = reader.read();
  if (image.isNull()) return;

  // The dialog lives on the stack; exec blocks until it closes, and the widgets it owns go with
  // it.
  QDialog window(owner);
  window.setWindowTitle(title);
  auto* layout = new QVBoxLayout(&window);
  auto* picture = new QLabel(&window);
  picture->setAlignment(Qt::AlignCenter);
  picture->setPixmap(QPixmap::fromImage(image));
  auto* scroll = new QScrollArea(&window);
  scroll->setWidget(picture);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  layout->addWidget(scroll);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &window);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &window, &QDialog::reject);
  layout->addWidget(buttons);
  // The added 40 x 80 leaves room for the layout's margins and the button row.
  window.resize(shown + QSize(40, 80));
  window.exec();
}

}  // namespace pellmoor::app
