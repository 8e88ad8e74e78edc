// Feeds arbitrary bytes to the folder-file ("_DirInfo") loader of the scan
// result store; the first four bytes choose the length of the log it belongs to.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/scan_result_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  uint32_t recordCount = 0;
  if (size >= 4) {
    std::memcpy(&recordCount, data, 4);
    data += 4;
    size -= 4;
  }
  const auto folders = pellmoor::ParseFolderRecords(data, size, recordCount);
  if (folders.size() > size / sizeof(pellmoor::FolderInfoRecord)) __builtin_trap();
  for (const auto& folder : folders) {
    if (folder.recordIndex == 0 || folder.recordIndex > recordCount) __builtin_trap();
    if (strnlen(folder.name, sizeof(folder.name)) >= sizeof(folder.name)) __builtin_trap();
  }
  return 0;
}
