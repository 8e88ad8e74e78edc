#pragma once
// The ticked files of the results page: one flag per entry of the result list,
// with the running count and byte sum that the selection summary shows.
// Recovery takes them in key order, so a run writes in the same order however
// the rows were ticked.

#include <cstdint>
#include <span>
#include <vector>

#include "engine/file_entry_record.h"

namespace pellmoor::app {

// High 32 bits: the drive letter (upper 16) and the low 16 bits of the source
// kind; low 32 bits: the record index. Unique among the entries of one run.
inline uint64_t EntryKey(const FileEntryRecord& record) {
  const uint32_t high = (static_cast<uint32_t>(record.driveLetter) << 16) | (record.sourceKind & 0xFFFFu);
  return (static_cast<uint64_t>(high) << 32) | record.recordIndex;
}

class CheckedEntries {
 public:
  // Forgets every tick; the result list now holds `resultCount` entries.
  void Reset(std::size_t resultCount);

  bool IsTicked(uint32_t index) const { return index < ticked_.size() && ticked_[index]; }
  // Ticks or unticks entries of the result list; returns how many changed.
  std::size_t Set(const std::vector<FileEntryRecord>& results, std::span<const uint32_t> indices,
                  bool tick);
  std::size_t Set(const std::vector<FileEntryRecord>& results, uint32_t index, bool tick) {
    return Set(results, std::span<const uint32_t>(&index, 1), tick);
  }
  // How many of these entries are ticked.
  std::size_t CountTicked(std::span<const uint32_t> indices) const;

  std::size_t count() const { return count_; }
  uint64_t bytes() const { return bytes_; }

  // The ticked entries' indices, ordered by EntryKey.
  std::vector<uint32_t> InKeyOrder(const std::vector<FileEntryRecord>& results) const;

 private:
  std::vector<uint8_t> ticked_;
  std::size_t count_ = 0;
  uint64_t bytes_ = 0;
};

}  // namespace pellmoor::app
