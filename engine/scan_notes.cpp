/*
 * Renders scan notes as English text: each kind maps to a fixed template whose %1, %2, ... are
 * replaced by the note's counts in order, and a list of notes becomes one line per note.
 */
#include "engine/scan_notes.h"

#include <cctype>

namespace pellmoor {

const char* ScanNoteTemplate(ScanNoteKind kind) {
  switch (kind) {
    case ScanNoteKind::kNtfsRebuildOverBudget:
      return "NTFS record rebuild stopped keeping more at its memory budget of %1 MiB: "
             "%2 file records and folders were left out";
    case ScanNoteKind::kFatRebuildOverBudget:
      return "FAT folder rebuild stopped keeping more at its memory budget of %1 MiB: "
             "%2 directory sectors, %3 files, %4 folders and %5 long names were left out";
    case ScanNoteKind::kExfatRebuildOverBudget:
      return "exFAT folder rebuild stopped keeping more at its memory budget of %1 MiB: "
             "%2 files, %3 folders and %4 directory sectors were left out";
    case ScanNoteKind::kNtfsFolderRecordsDropped:
      return "NTFS record rebuild: %1 folder records could not be processed and were left out";
    case ScanNoteKind::kSectorChunksDropped:
      return "Deep scan: %1 chunks of sectors could not be processed and were left out";
    case ScanNoteKind::kSavedSectorsUnreadable:
      return "The saved sectors of the NTFS and FAT rebuilds could not be read: they go on from the "
             "saved position without what they had found before it";
    case ScanNoteKind::kSavedSectorsNotHandedOn:
      return "The saved sectors of the NTFS and FAT rebuilds could not all be handed on again: the "
             "rebuilds go on without the rest of them";
  }
  // Reached only for a value outside the enumerators; such a note reads as an empty text.
  return "";
}

std::string ScanNoteText(const ScanNote& note) {
  const std::string text = ScanNoteTemplate(note.kind);
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only one digit is read, so placeholders go up to %9 and "%12" would be %1 followed by "2".
    const std::size_t number = i + 1 < text.size() && text[i] == '%' && std::isdigit(static_cast<unsigned char>(text[i + 1]))
                                   ? static_cast<std::size_t>(text[i + 1] - '0')
                                   : 0;
    // A placeholder with no matching count, or %0, stays in the text as written. Example: counts
    // {64, 3} turn "%1 MiB: %2 file records" into "64 MiB: 3 file records".
    if (number >= 1 && number <= note.counts.size()) {
      out += std::to_string(note.counts[number - 1]);
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string ScanNotesText(const ScanNoteList& notes) {
  std::string text;
  for (const ScanNote& note : notes) {
    // Breaks go only between notes; an empty list gives an empty text.
    if (!text.empty()) text += '\n';
    text += ScanNoteText(note);
  }
  return text;
}

}  // namespace pellmoor
