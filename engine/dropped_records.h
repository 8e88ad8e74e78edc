#pragma once
// Records a scan could not process because handling one failed (running out
// of memory, most likely): the scan goes on without them, but they are
// counted and said in the scan's notes, never dropped silently.

#include <cstdint>
#include <string>
#include <string_view>

namespace pellmoor {

class DroppedRecords {
 public:
  void Count() { ++count_; }
  void Reset() { count_ = 0; }
  uint64_t count() const { return count_; }

  // Empty when none were dropped; else "<who>: <n> <what> could not be
  // processed and were left out".
  std::string Note(std::string_view who, std::string_view what) const {
    if (count_ == 0) return {};
    return std::string(who) + ": " + std::to_string(count_) + " " + std::string(what) +
           " could not be processed and were left out";
  }

 private:
  uint64_t count_ = 0;
};

// Joins two notes with a line break; either may be empty.
inline std::string JoinNotes(std::string first, const std::string& second) {
  if (!first.empty() && !second.empty()) first += "\n";
  return first + second;
}

}  // namespace pellmoor
