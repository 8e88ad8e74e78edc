/*
 * Writes text, links and pictures into a QTextBrowser's document. Each text append sets the last
 * block's alignment and margin and a character format for its style, then opens a plain empty
 * block for the next append. A picture is decoded within bounds, stored as a document resource
 * under a fresh name and placed in a one-cell framed table. Its full pixel size is kept in a
 * format property, so FitFormat can set the drawn size from it, and FitPreviewPictures can refit
 * after a resize without decoding again.
 */
#include "app/preview_box.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QImage>
#include <QImageReader>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QTextTable>
#include <QUrl>
#include <functional>

namespace pellmoor::app {

namespace {

constexpr int kMinDrawnSide = 3;  // a picture of 2 x 2 pixels or less was not drawn
constexpr int kNoteTopMargin = 24;
const QColor kNoteColour(0x5f, 0x6b, 0x7a);  // the skin's quieter text
const QColor kFrameColour(0xc8, 0xcd, 0xd3);
constexpr int kFrameWidth = 1;

// Decodes at most kPreviewPictureSide on the longer side; a null image when
// the file is no picture Qt reads or claims too many pixels.
QImage DecodeBounded(const QString& path, QSize* pixelSize) {
  // The allocation limit is a static reader setting, so it is set again before each read.
  QImageReader::setAllocationLimit(kPreviewPictureAllocationMiB);
  QImageReader reader(path);
  reader.setAutoTransform(true);
  const QSize size = reader.size();  // read from the header, nothing decoded yet
  if (!size.isValid() || size.width() < kMinDrawnSide || size.height() < kMinDrawnSide) return {};
  // The product is taken in 64 bits, so large sides cannot overflow int. For example, 20000 x
  // 20000 gives 400,000,000, which is above the limit of 268,435,456, so the picture is refused.
  if (qint64{size.width()} * size.height() > kMaxPreviewPicturePixels) return {};
  // For example, a 4000 x 3000 picture is decoded at 2048 x 1536.
  if (std::max(size.width(), size.height()) > kPreviewPictureSide)
    reader.setScaledSize(size.scaled(kPreviewPictureSide, kPreviewPictureSide, Qt::KeepAspectRatio));
  QImage image = reader.read();
  if (image.isNull()) return {};
  // The reader turns the picture upright; its size follows.
  *pixelSize = reader.transformation() & QImageIOHandler::TransformationRotate90 ? size.transposed() : size;
  return image;
}

// Room for a picture in the box: its viewport less the document's margins.
QSize RoomIn(const QTextBrowser* box) {
  // Subtracts both document margins, the frame on both sides and 6 more. With a margin of 4, a
  // 500-pixel viewport leaves a room of 484; the room never falls below 16.
  const int margin = static_cast<int>(box->document()->documentMargin()) * 2 + 2 * kFrameWidth + 6;
  return QSize(std::max(16, box->viewport()->width() - margin), std::max(16, box->viewport()->height() - margin));
}

// Visits every image fragment in every block; the cursor selects exactly that fragment, so the
// visitor can replace its format.
void ForEachPicture(QTextDocument* document, const std::function<void(QTextCursor&, QTextImageFormat)>& visit) {
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (!fragment.isValid() || !fragment.charFormat().isImageFormat()) continue;
      QTextCursor cursor(document);
      cursor.setPosition(fragment.position());
      cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
      visit(cursor, fragment.charFormat().toImageFormat());
    }
  }
}

void FitFormat(QTextImageFormat* format, const QSize& room) {
  const QSize pixels = format->property(kPicturePixelSizeProperty).toSize();
  // The size is invalid when the picture did not come from InsertPreviewPicture; its format is
  // then left as it is.
  if (!pixels.isValid()) return;
  // Small pictures keep their size; larger ones shrink to the box.
  const QSize shown = pixels.width() <= room.width() && pixels.height() <= room.height()
                          ? pixels
                          : pixels.scaled(room, Qt::KeepAspectRatio);
  format->setWidth(std::max(1, shown.width()));
  format->setHeight(std::max(1, shown.height()));
}

}  // namespace

void ClearPreviewBox(QTextBrowser* box) {
  box->clear();
  box->document()->clear();
}

void AppendPreviewText(QTextBrowser* box, const QString& text, PreviewTextStyle style) {
  const bool fixedPitch = style == kTableStyle || style == kDataStyle;
  // The wrap modes belong to the whole box, so the last append's style decides how all of its text
  // wraps.
  box->setLineWrapMode(style == kTableStyle ? QTextEdit::NoWrap : QTextEdit::WidgetWidth);
  box->setWordWrapMode(style == kDataStyle ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
  QTextCursor cursor(box->document());
  cursor.movePosition(QTextCursor::End);
  QTextBlockFormat block = cursor.blockFormat();
  // This formats the last block, which the previous append left empty, so the style applies to
  // this text only.
  block.setAlignment(style == kNoteStyle ? Qt::AlignHCenter : Qt::AlignLeft);
  block.setTopMargin(style == kNoteStyle ? kNoteTopMargin : 0);
  cursor.setBlockFormat(block);
  QTextCharFormat character;
  if (fixedPitch) character.setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  if (style == kNoteStyle) character.setForeground(kNoteColour);
  cursor.insertText(text, character);
  // A fresh block with plain formats, so the next text or picture does not inherit this style.
  cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
}

void AppendPreviewLink(QTextBrowser* box, const QString& text, const QString& href) {
  QTextCursor cursor(box->document());
  cursor.movePosition(QTextCursor::End);
  QTextBlockFormat block = cursor.blockFormat();
  block.setAlignment(Qt::AlignHCenter);
  block.setTopMargin(8);
  cursor.setBlockFormat(block);
  QTextCharFormat link;
  link.setAnchor(true);
  link.setAnchorHref(href);
  link.setFontUnderline(true);
  link.setForeground(box->palette().link());
  cursor.insertText(text, link);
  cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
}

bool InsertPreviewPicture(QTextBrowser* box, const QString& path, const QString& failureText) {
  QSize pixels;
  // A path that is not a file takes the same failure path as a picture that cannot be decoded.
  const QImage image = QFileInfo(path).isFile() ? DecodeBounded(path, &pixels) : QImage();
  if (image.isNull()) {
    // The box is cleared first, so the failure note stands alone.
    ClearPreviewBox(box);
    AppendPreviewText(box, failureText, kNoteStyle);
    return false;
  }
  // A fresh name per picture: the document would otherwise keep the old one.
  static int pictureNumber = 0;
  const QUrl name(QStringLiteral("preview-picture:%1").arg(++pictureNumber));
  box->document()->addResource(QTextDocument::ImageResource, name, image);
  QTextImageFormat format;
  format.setName(name.toString());
  // The full size goes with the format; FitFormat and PreviewPictureSize read it later.
  format.setProperty(kPicturePixelSizeProperty, pixels);
  FitFormat(&format, RoomIn(box));
  // A thin frame: a page or a picture on white keeps its edges in the white box.
  QTextCursor cursor(box->document());
  cursor.movePosition(QTextCursor::End);
  QTextTableFormat frame;
  frame.setAlignment(Qt::AlignHCenter);
  frame.setBorder(kFrameWidth);
  frame.setBorderBrush(kFrameColour);
  frame.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
  frame.setCellPadding(0);
  frame.setCellSpacing(0);
  frame.setMargin(0);
  // The cursor ends up inside the single cell, so the image lands in the frame.
  cursor.insertTable(1, 1, frame);
  cursor.insertImage(format);
  return true;
}

QSize PreviewPictureSize(const QTextBrowser* box) {
  QSize size;
  ForEachPicture(box->document(), [&](QTextCursor&, const QTextImageFormat& format) {
    // Only the first picture's size is taken.
    if (!size.isValid()) size = format.property(kPicturePixelSizeProperty).toSize();
  });
  return size;
}

void FitPreviewPictures(QTextBrowser* box) {
  const QSize room = RoomIn(box);
  ForEachPicture(box->document(), [&](QTextCursor& cursor, QTextImageFormat format) {
    // The copy is fitted and then written over the selected fragment; changing the copy alone
    // would have no effect.
    FitFormat(&format, room);
    cursor.setCharFormat(format);
  });
}

}  // namespace pellmoor::app
