#pragma once
// A scan's note (what its rebuilds left out) in the window's language.

#include <QString>

#include "engine/scan_notes.h"

namespace pellmoor::app {

// The "Messages" key of a note's kind ("MSG0825"); its English text is the
// kind's ScanNoteTemplate.
const char* ScanNoteMessageKey(ScanNoteKind kind);

// The note's text in the current language, its counts filled in.
QString ScanNoteMessage(const ScanNote& note);

}  // namespace pellmoor::app
