/*
 * Turns texts with the skin's inline tags into what Qt widgets show: rich text for labels, and for
 * tree items the tag-free text plus the first icon, font and colour. WalkSkinText is the one
 * parser every function here uses. It reports plain runs and tags in text order to two callbacks,
 * and each caller decides what a tag means. Picture names map to compiled-in resources, with an
 * SVG of the same base name tried first.
 */
#include "ui/skin_text.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QRegularExpression>
#include <QTreeWidgetItem>
#include <vector>

namespace pellmoor::ui {

namespace {

struct Tag {
  QChar kind;        // f, x, i, c
  QStringList args;  // after the kind letter
};

// Splits a tagged text into plain runs and tags.
template <typename OnText, typename OnTag>
void WalkSkinText(const QString& text, OnText onText, OnTag onTag) {
  // Group 1 is set only for a closing tag, group 2 holds the kind letter and group 3 its
  // arguments; braces with other content never match, so "{z 1}" reaches onText as written.
  static const QRegularExpression tag(R"(\{(?:(/)[^{}]*|([fxic])(?: ([^{}]*))?)\})");
  qsizetype pos = 0;
  auto it = tag.globalMatch(text);
  while (it.hasNext()) {
    const auto m = it.next();
    if (m.capturedStart() > pos) onText(text.mid(pos, m.capturedStart() - pos));
    pos = m.capturedEnd();
    if (!m.captured(1).isEmpty()) {
      onTag(Tag{'/', {}});
      continue;
    }
    // Empty parts are dropped, so "{f}" gives no arguments and a double space adds none.
    onTag(Tag{m.captured(2)[0], m.captured(3).split(' ', Qt::SkipEmptyParts)});
  }
  if (pos < text.size()) onText(text.mid(pos));
}

struct FontStyle {
  double scale = 1.0;
  bool bold = false;
};

// A missing number reads as 0, so it, 4 and any other number give the normal font.
FontStyle FontOf(int number) {
  switch (number) {
    case 5: return {1.0, true};
    case 7: return {1.15, true};
    default: return {1.0, false};
  }
}

}  // namespace

QString SkinImagePath(const QString& name) {
  const QFileInfo info(name);
  // A bare name has path "." and gets no folder: "drive_usb.png" is tried as
  // ":/skin/images/drive_usb.svg" and used as given when that SVG is absent.
  const QString folder = info.path() == "." ? QString() : info.path() + "/";
  const QString svg = ":/skin/images/" + folder + info.completeBaseName() + ".svg";
  if (QFile::exists(svg)) return svg;
  return ":/skin/images/" + name;
}

QIcon SkinIcon(const QString& name) { return QIcon(SkinImagePath(name)); }

QString SkinTextToHtml(const QString& text) {
  // pointSizeF is -1 for a font set in pixels, and 10 points are used then; with 10 points, font 7
  // becomes "11.5pt".
  const double basePoints = QApplication::font().pointSizeF() > 0 ? QApplication::font().pointSizeF() : 10;
  const int iconSize = QApplication::fontMetrics().height() + 4;
  QString html;
  // A closing tag pops the latest end tag and adds nothing when none is open; end tags left over
  // are added after the walk, which keeps the HTML balanced.
  std::vector<QString> closers;
  WalkSkinText(
      text, [&](const QString& plain) { html += plain.toHtmlEscaped().replace('\n', "<br>"); },
      [&](const Tag& tag) {
        if (tag.kind == '/') {
          if (!closers.empty()) { html += closers.back(); closers.pop_back(); }
        } else if (tag.kind == 'f') {
          const FontStyle style = FontOf(tag.args.value(0).toInt());
          html += QString("<span style=\"font-size:%1pt;%2\">")
                      .arg(basePoints * style.scale, 0, 'f', 1)
                      .arg(style.bold ? "font-weight:600;" : "");
          closers.push_back("</span>");
        } else if (tag.kind == 'c') {
          html += "<span style=\"color:" + tag.args.value(0).toHtmlEscaped() + "\">";
          closers.push_back("</span>");
        } else if (tag.kind == 'x') {
          // One non-breaking space per 3 pixels, at least one: "{x 9}" gives 3, "{x 2}" gives 1.
          html += QString("&nbsp;").repeated(std::max(1, tag.args.value(0).toInt() / 3));
        } else if (tag.kind == 'i') {
          // Only the file argument is used; the picture is square, at the font's line height plus
          // 4 pixels.
          html += QString("<img src=\"%1\" width=\"%2\" height=\"%2\" style=\"vertical-align:middle\">")
                      .arg(SkinImagePath(tag.args.value(0)))
                      .arg(iconSize);
        }
      });
  while (!closers.empty()) { html += closers.back(); closers.pop_back(); }
  return html;
}

QString PlainSkinText(const QString& text) {
  QString plain;
  WalkSkinText(text, [&](const QString& run) { plain += run; },
               [&](const Tag& tag) {
                 if (tag.kind == 'x' && !plain.isEmpty() && !plain.endsWith(' ')) plain += ' ';
               });
  return plain.trimmed();
}

void SetSkinText(QLabel* label, const QString& text) {
  static const QRegularExpression anyTag(R"(\{(?:/[^{}]*|[fxic](?: [^{}]*)?)\})");
  // A newline also takes the rich path, which turns it into <br>; plain text is shown literally,
  // markup-like characters included.
  if (text.contains(anyTag) || text.contains('\n')) {
    label->setTextFormat(Qt::RichText);
    label->setText(SkinTextToHtml(text));
  } else {
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
  }
}

void SetSkinItemText(QTreeWidgetItem* item, int column, const QString& text) {
  // Only the first tag of each kind counts; an attribute without a tag keeps the value the item
  // already had.
  bool haveIcon = false, haveFont = false, haveColour = false;
  WalkSkinText(text, [](const QString&) {},
               [&](const Tag& tag) {
                 if (tag.kind == 'i' && !haveIcon) {
                   item->setIcon(column, SkinIcon(tag.args.value(0)));
                   haveIcon = true;
                 } else if (tag.kind == 'f' && !haveFont) {
                   const FontStyle style = FontOf(tag.args.value(0).toInt());
                   QFont font = QApplication::font();
                   font.setBold(style.bold);
                   if (style.scale != 1.0) font.setPointSizeF(font.pointSizeF() * style.scale);
                   item->setFont(column, font);
                   haveFont = true;
                 } else if (tag.kind == 'c' && !haveColour) {
                   item->setForeground(column, QColor(tag.args.value(0)));
                   haveColour = true;
                 }
               });
  item->setText(column, PlainSkinText(text));
  // The whole text stays readable when a narrow column cuts it.
  item->setToolTip(column, item->text(column));
}

}  // namespace pellmoor::ui
