/*
 * Keeps one tick byte per result with a running count and byte sum, so the summary needs no pass
 * over the list. Set keeps the three in step. InKeyOrder sorts the ticked indices by EntryKey for
 * recovery.
 */
#include "app/workflow/checked_entries.h"

#include <algorithm>

namespace pellmoor::app {

void CheckedEntries::Reset(std::size_t resultCount) {
  ticked_.assign(resultCount, 0);
  count_ = 0;
  bytes_ = 0;
}

std::size_t CheckedEntries::Set(const std::vector<FileEntryRecord>& results,
                                std::span<const uint32_t> indices, bool tick) {
  // The list may have grown since Reset; new entries start unticked.
  if (ticked_.size() < results.size()) ticked_.resize(results.size(), 0);
  std::size_t changed = 0;
  for (const uint32_t index : indices) {
    // Out-of-range indices and entries already in the wanted state are skipped, so a repeated
    // index counts once: ticking {4, 4} on an unticked entry returns 1.
    if (index >= results.size() || (ticked_[index] != 0) == tick) continue;
    ticked_[index] = tick ? 1 : 0;
    // Ticked folders count as entries but add no bytes.
    const uint64_t size = results[index].isFolder ? 0 : results[index].size;
    if (tick) {
      ++count_;
      bytes_ += size;
    } else {
      --count_;
      bytes_ -= size;
    }
    ++changed;
  }
  return changed;
}

std::size_t CheckedEntries::CountTicked(std::span<const uint32_t> indices) const {
  std::size_t n = 0;
  for (const uint32_t index : indices) n += IsTicked(index) ? 1 : 0;
  return n;
}

std::vector<uint32_t> CheckedEntries::InKeyOrder(const std::vector<FileEntryRecord>& results) const {
  std::vector<std::pair<uint64_t, uint32_t>> keyed;
  keyed.reserve(count_);
  // Only entries both flagged and present in the list are looked at, whichever of the two is
  // shorter.
  const std::size_t limit = std::min(ticked_.size(), results.size());
  for (std::size_t i = 0; i < limit; ++i)
    if (ticked_[i]) keyed.emplace_back(EntryKey(results[i]), static_cast<uint32_t>(i));
  std::sort(keyed.begin(), keyed.end());
  // Two entries with one key (a damaged log) are both kept, in list order.
  std::vector<uint32_t> order;
  order.reserve(keyed.size());
  for (const auto& [key, index] : keyed) order.push_back(index);
  return order;
}

}  // namespace pellmoor::app
