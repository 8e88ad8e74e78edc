#pragma once
// What a scan has to say besides its files (what its rebuilds left out, what
// a saved scan could not hand on), as kinds with counts: the command line
// prints the English text, the desktop program its own language's.

#include <cstdint>
#include <string>
#include <vector>

namespace pellmoor {

enum class ScanNoteKind : int {
  kNtfsRebuildOverBudget = 0,  // budget MiB, file records and folders left out
  kFatRebuildOverBudget,       // budget MiB, directory sectors, files, folders, long names
  kExfatRebuildOverBudget,     // budget MiB, files, folders, directory sectors
  kNtfsFolderRecordsDropped,   // folder records
  kSectorChunksDropped,        // chunks of sectors
  kSavedSectorsUnreadable,
  kSavedSectorsNotHandedOn,
};
inline constexpr int kScanNoteKinds = 7;

struct ScanNote {
  ScanNoteKind kind;
  std::vector<uint64_t> counts;  // %1, %2, ... of its text
};
using ScanNoteList = std::vector<ScanNote>;

// The English text of a kind with %1, %2, ... for its counts, as the desktop
// program's English catalogue holds it.
const char* ScanNoteTemplate(ScanNoteKind kind);
// The English text with the counts filled in.
std::string ScanNoteText(const ScanNote& note);
// One line each, joined with line breaks.
std::string ScanNotesText(const ScanNoteList& notes);

inline void AppendNotes(ScanNoteList* to, const ScanNoteList& more) { to->insert(to->end(), more.begin(), more.end()); }

}  // namespace pellmoor
