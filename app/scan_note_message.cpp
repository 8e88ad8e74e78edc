/*
 * Turns a scan note into text in the current language: the note's kind picks a message key, and
 * the note's counts are filled into that message's placeholders in order.
 */
#include "app/scan_note_message.h"

#include "app/language_text.h"

namespace pellmoor::app {

const char* ScanNoteMessageKey(ScanNoteKind kind) {
  switch (kind) {
    case ScanNoteKind::kNtfsRebuildOverBudget: return "MSG0825";
    case ScanNoteKind::kFatRebuildOverBudget: return "MSG0826";
    case ScanNoteKind::kExfatRebuildOverBudget: return "MSG0827";
    case ScanNoteKind::kNtfsFolderRecordsDropped: return "MSG0828";
    case ScanNoteKind::kSectorChunksDropped: return "MSG0829";
    case ScanNoteKind::kSavedSectorsUnreadable: return "MSG0830";
    case ScanNoteKind::kSavedSectorsNotHandedOn: return "MSG0831";
  }
  return "";
}

QString ScanNoteMessage(const ScanNote& note) {
  QString text = Msg(ScanNoteMessageKey(note.kind));
  // Each QString::arg call fills the lowest-numbered placeholder still left, so counts {3, 7} put
  // 3 into %1 and 7 into %2.
  for (const uint64_t count : note.counts) text = text.arg(static_cast<qulonglong>(count));
  return text;
}

}  // namespace pellmoor::app
