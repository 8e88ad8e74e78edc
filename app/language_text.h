#pragma once
// A text of the current language's "Messages" section by its key ("MSG0701").

#include <QString>

namespace pellmoor::app {

QString Msg(const char* key);

}  // namespace pellmoor::app
