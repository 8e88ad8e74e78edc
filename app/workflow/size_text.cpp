#include "app/workflow/size_text.h"

#include <QLocale>

namespace pellmoor::app {

QString LocalSizeText(uint64_t bytes) {
  struct Unit {
    uint64_t size;
    const char* name;
  };
  static constexpr Unit kUnits[] = {
      {uint64_t{1} << 40, "TB"}, {uint64_t{1} << 30, "GB"}, {uint64_t{1} << 20, "MB"}, {uint64_t{1} << 10, "KB"}};
  const QLocale locale;
  for (const Unit& unit : kUnits)
    if (bytes >= unit.size)
      return locale.toString(static_cast<double>(bytes) / static_cast<double>(unit.size), 'f', 2) +
             QLatin1Char(' ') + QLatin1String(unit.name);
  return QString::number(bytes) + QStringLiteral(" Bytes");
}

}  // namespace pellmoor::app
