#pragma once
// Writing into the preview box "PreviewEdit", a rich-text view that shows
// text and inline pictures. Pictures are decoded with bounds, so a picture
// made to hurt (a tiny file that claims a huge size) cannot eat the memory.

#include <QSize>
#include <QString>
#include <QTextFormat>

class QTextBrowser;

namespace pellmoor::app {

// Pictures with more pixels than this are not decoded at all.
inline constexpr qint64 kMaxPreviewPicturePixels = 256LL * 1024 * 1024;
// Larger pictures are decoded at a reduced size that keeps this longer side:
// the box is far smaller, and the reduced decode needs far less memory.
inline constexpr int kPreviewPictureSide = 2048;
// Memory the picture decoder may take for one picture, in MiB.
inline constexpr int kPreviewPictureAllocationMiB = 128;

// The property of an inline picture that holds its own size in pixels (the
// shown picture may be a reduced decode, drawn scaled to the box).
inline constexpr int kPicturePixelSizeProperty = QTextFormat::UserProperty + 1;

void ClearPreviewBox(QTextBrowser* box);

// How a text is set: each kind of preview reads best its own way.
enum PreviewTextStyle : int {
  kNoteStyle = 0,      // a short note of ours: centred, quieter
  kDocumentStyle = 1,  // a document's text: left, wrapped at words
  kTableStyle = 2,     // an archive's listing: fixed pitch, lines kept whole (columns stay aligned)
  kDataStyle = 3,      // a byte dump: fixed pitch, wrapped anywhere
};

// Appends the text and a line break in the given style.
void AppendPreviewText(QTextBrowser* box, const QString& text, PreviewTextStyle style);

// Appends a centred link; a click on it reaches the box's anchorClicked with href.
void AppendPreviewLink(QTextBrowser* box, const QString& text, const QString& href);

// Shows the picture file scaled to fit the box. When it cannot be drawn,
// the box holds only failureText, centred; returns false then.
bool InsertPreviewPicture(QTextBrowser* box, const QString& path, const QString& failureText);

// The size in pixels of the box's picture; invalid when it shows none.
QSize PreviewPictureSize(const QTextBrowser* box);

// Fits the box's pictures to its current width (after it was resized).
void FitPreviewPictures(QTextBrowser* box);

}  // namespace pellmoor::app
