#include "app/workflow/size_text.h"

#include <QLocale>

#include "engine/text_format.h"

namespace pellmoor::app {

QString LocalSizeText(uint64_t bytes) {
  // The units and rounding of the command line; only the decimal mark is the language's.
  QString text = QString::fromStdU16String(FormatSize(static_cast<int64_t>(bytes)));
  return text.replace(QLatin1Char('.'), QLocale().decimalPoint());
}

}  // namespace pellmoor::app
