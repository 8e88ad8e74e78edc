/*
 * Formats the percent and time-left lines from language texts looked up by key, and sets a
 * progress label and its bar together.
 */
#include "app/progress_texts.h"

#include <QLabel>
#include <QProgressBar>

#include "app/language_text.h"
#include "engine/text_format.h"

namespace pellmoor::app {

QString PercentText(const char* key, int percent) { return QStringLiteral("%1 %2%").arg(Msg(key)).arg(percent); }

QString TimeLeftText(int secondsLeft, const char* unknownKey, const char* leftKey) {
  // A negative count means the time is not known yet.
  if (secondsLeft < 0) return Msg(unknownKey);
  return Msg(leftKey) + QLatin1Char(' ') + QString::fromStdU16String(FormatDuration(secondsLeft));
}

void ShowPercent(QLabel* label, QProgressBar* bar, const char* key, int percent) {
  bar->setValue(percent);
  label->setText(PercentText(key, percent));
}

}  // namespace pellmoor::app
