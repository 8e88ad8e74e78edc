/*
 * Builds the About text by filling one language message with a second message, the build's version
 * string, and the scan log folder written with the platform's path separators.
 */
#include "app/about_text.h"

#include <QDir>

#include "engine/preview_file.h"
#include "ui/language_manager.h"

namespace pellmoor::app {

QString AboutText() {
  auto& messages = ui::GetLanguageManager();
  return messages.Message("MSG1244").arg(messages.Message("MSG1209"), QStringLiteral(PELLMOOR_VERSION),
                                         QDir::toNativeSeparators(QString::fromStdString(ScanLogFolderPath())));
}

}  // namespace pellmoor::app
