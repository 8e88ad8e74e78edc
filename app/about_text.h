#pragma once

#include <QString>

namespace pellmoor::app {

// The About box: what the program is, its version, its licence and where its
// logs and saved scans are kept, in the current language.
QString AboutText();

}  // namespace pellmoor::app
