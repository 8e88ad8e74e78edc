#pragma once
// Texts with the skin's inline tags:
//   {f n} ... {/f}   font n (4 normal, 5 bold, 7 large bold, others normal)
//   {x n}            n pixels of space
//   {i file n m}     a skin picture (a strip of n pictures, the m-th shown)
//   {c #rrggbb} ...  colour
//   {/...}           closes the tag opened last
// Anything else in braces is shown as written.

#include <QIcon>
#include <QString>

class QLabel;
class QTreeWidgetItem;

namespace pellmoor::ui {

// Qt rich text of a tagged text; the plain parts are HTML-escaped.
QString SkinTextToHtml(const QString& text);

// The text without its tags.
QString PlainSkinText(const QString& text);

// Sets a label's text: rich text when it carries tags, plain text otherwise.
void SetSkinText(QLabel* label, const QString& text);

// Sets one column of a tree item: its first picture becomes the item's icon,
// its first font tag the item's font, its first colour the text colour.
void SetSkinItemText(QTreeWidgetItem* item, int column, const QString& text);

// Resource path of a skin picture named as the windows name it
// ("drive_usb.png"); our pictures are SVG drawings under the same base name.
QString SkinImagePath(const QString& name);
QIcon SkinIcon(const QString& name);

}  // namespace pellmoor::ui
