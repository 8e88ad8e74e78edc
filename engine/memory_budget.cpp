/*
 * Builds the scan note a rebuild gives when its budget made it leave things out.
 */
#include "engine/memory_budget.h"

#include <algorithm>

namespace pellmoor {

ScanNoteList MemoryBudgetNote(ScanNoteKind kind, const MemoryBudget& budget,
                              std::initializer_list<uint64_t> leftOut) {
  if (std::all_of(leftOut.begin(), leftOut.end(), [](uint64_t count) { return count == 0; })) return {};
  // The limit is shifted into whole MiB, rounding down: 256 << 20 bytes gives 256, followed by the
  // counts in order.
  ScanNote note{kind, {budget.limit() >> 20}};
  note.counts.insert(note.counts.end(), leftOut.begin(), leftOut.end());
  return {note};
}

}  // namespace pellmoor
