/*
 * Looks up a text of the current language's Messages by key.
 */
#include "app/language_text.h"

#include "ui/language_manager.h"

namespace pellmoor::app {

QString Msg(const char* key) { return ui::GetLanguageManager().Message(key); }

}  // namespace pellmoor::app
