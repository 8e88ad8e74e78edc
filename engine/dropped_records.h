#pragma once
// Records a scan could not process because handling one failed (running out
// of memory, most likely): the scan goes on without them, but they are
// counted and said in the scan's notes, never dropped silently.

#include <cstdint>

#include "engine/scan_notes.h"

namespace pellmoor {

class DroppedRecords {
 public:
  void Count() { ++count_; }
  void Reset() { count_ = 0; }
  uint64_t count() const { return count_; }

  // None when none were dropped, else the note of that kind with the count.
  ScanNoteList Note(ScanNoteKind kind) const {
    if (count_ == 0) return {};
    return {ScanNote{kind, {count_}}};
  }

 private:
  uint64_t count_ = 0;
};

}  // namespace pellmoor
