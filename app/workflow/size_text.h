#pragma once
// Sizes as the window shows them: the units of the command line, the
// number in the language's own way ("64,00 MB" in German).

#include <QString>
#include <cstdint>

namespace pellmoor::app {

QString LocalSizeText(uint64_t bytes);

}  // namespace pellmoor::app
