// The exFAT entry-set parser and the walk over a run of directory entries on
// arbitrary bytes, with the in-use bits as they come and all cleared.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fs/exfat/exfat_directory_sector.h"
#include "fs/exfat/exfat_entry_set.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pellmoor;
  if (size > 65536) return 0;
  std::vector<uint8_t> bytes(data, data + size);
  for (int pass = 0; pass < 2; ++pass) {
    ExfatEntrySet set;
    ParseExfatEntrySet(bytes, &set);
    for (bool stopAtEnd : {true, false})
      ForEachExfatEntrySet(bytes, stopAtEnd, [](const ExfatEntrySet& s, std::size_t) {
        ExfatTimeToFileTime(static_cast<uint32_t>(s.dataLength), static_cast<uint8_t>(s.attributes),
                            static_cast<uint8_t>(s.firstCluster));
      });
    for (uint32_t sectorSize : {512u, 4096u}) IsExfatDirectorySector(bytes, sectorSize);
    // A deleted copy: every entry's in-use bit cleared.
    for (std::size_t at = 0; at < bytes.size(); at += kExfatEntryBytes) bytes[at] &= 0x7F;
  }
  return 0;
}
