#pragma once
// The one memory budget of a deep scan's rebuilds. The NTFS record rebuild
// and the FAT and exFAT folder rebuilds all draw from the budget of their
// scan, so that together they hold at most kRebuildMemoryBudget however much
// a disk offers; what would pass it is left out, counted and said in a note.

#include <cstdint>
#include <initializer_list>

#include "engine/scan_notes.h"

namespace pellmoor {

inline constexpr uint64_t kRebuildMemoryBudget = 256ull << 20;

class MemoryBudget {
 public:
  explicit MemoryBudget(uint64_t limitBytes = kRebuildMemoryBudget) : limit_(limitBytes) {}
  void SetLimit(uint64_t bytes) { limit_ = bytes; }
  uint64_t limit() const { return limit_; }
  uint64_t used() const { return used_; }

  // False, with nothing taken, when the bytes would pass the limit.
  bool Take(uint64_t bytes) {
    if (bytes > limit_ || used_ > limit_ - bytes) return false;
    used_ += bytes;
    return true;
  }
  // Counts bytes that are held already, past the limit if it must be.
  void Hold(uint64_t bytes) { used_ += bytes; }
  void Give(uint64_t bytes) { used_ -= bytes < used_ ? bytes : used_; }

 private:
  uint64_t limit_;
  uint64_t used_ = 0;
};

// What one rebuild holds of a budget: its own until it is told to draw from
// a shared one; everything it holds goes back when it starts again or ends.
class BudgetDraws {
 public:
  BudgetDraws() = default;
  ~BudgetDraws() { ReturnAll(); }
  BudgetDraws(const BudgetDraws&) = delete;
  BudgetDraws& operator=(const BudgetDraws&) = delete;

  // A budget of its own of that size (tests and fuzzing set small ones).
  void UseOwnBudget(uint64_t limitBytes) {
    ReturnAll();
    own_.SetLimit(limitBytes);
    budget_ = &own_;
  }
  // Draws from shared from now on (nullptr: its own budget again).
  void DrawFrom(MemoryBudget* shared) {
    ReturnAll();
    budget_ = shared ? shared : &own_;
  }

  bool Draw(uint64_t bytes) {
    if (!budget_->Take(bytes)) return false;
    held_ += bytes;
    return true;
  }
  void Hold(uint64_t bytes) {
    budget_->Hold(bytes);
    held_ += bytes;
  }
  void Return(uint64_t bytes) {
    if (bytes > held_) bytes = held_;
    held_ -= bytes;
    budget_->Give(bytes);
  }
  void ReturnAll() { Return(held_); }

  const MemoryBudget& budget() const { return *budget_; }

 private:
  MemoryBudget own_;
  MemoryBudget* budget_ = &own_;
  uint64_t held_ = 0;
};

// The note of a rebuild that left things out at its budget: none when every
// count is 0, else the kind's note with the budget in MiB before the counts.
ScanNoteList MemoryBudgetNote(ScanNoteKind kind, const MemoryBudget& budget,
                              std::initializer_list<uint64_t> leftOut);

}  // namespace pellmoor
