// Feeds arbitrary bytes to the "config" parser of the scan history.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/scan_history.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  uint64_t number = 0;
  std::vector<pellmoor::HistoryEntry> entries;
  pellmoor::ParseHistoryFile(data, size, &number, &entries);
  // Every loaded path must end inside its field.
  for (const auto& entry : entries) {
    std::size_t n = 0;
    while (entry.imagePath[n] != 0) ++n;
    std::size_t m = 0;
    while (entry.historyFolder[m] != 0) ++m;
    if (n >= pellmoor::kHistoryPathChars || m >= pellmoor::kHistoryPathChars) __builtin_trap();
  }
  return 0;
}
