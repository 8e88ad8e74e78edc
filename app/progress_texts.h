#pragma once
// The lines every progress window shows: "<text> n%" beside its bar, and the
// time left ("<text> 1:05") or the text for a time not yet known.

#include <QString>

class QLabel;
class QProgressBar;

namespace pellmoor::app {

QString PercentText(const char* key, int percent);
QString TimeLeftText(int secondsLeft, const char* unknownKey, const char* leftKey);

// The bar at percent and the label's "<text of key> percent%".
void ShowPercent(QLabel* label, QProgressBar* bar, const char* key, int percent);

}  // namespace pellmoor::app
