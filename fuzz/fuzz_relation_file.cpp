// Feeds arbitrary text to the relation-file parser of the scan result store.
// What it keeps must survive a write and a second read unchanged.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/scan_result_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto relations = pellmoor::ParseRelations(text);
  for (const auto& [key, children] : relations) {
    if (children.empty()) __builtin_trap();
    for (uint32_t index : children) {
      if (index == 0) __builtin_trap();
    }
  }
  if (pellmoor::ParseRelations(pellmoor::FormatRelations(relations)) != relations) __builtin_trap();
  return 0;
}
