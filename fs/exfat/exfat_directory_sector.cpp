#include "fs/exfat/exfat_directory_sector.h"

#include "fs/exfat/exfat_entry_set.h"

namespace pellmoor {

namespace {

// The entry types exFAT defines, with their in-use bit set:
// bitmap, up-case table, label, GUID, padding, Windows CE ACL, File, Stream
// Extension, File Name, vendor extension and allocation.
bool IsKnownType(uint8_t type) {
  switch (type | kExfatInUse) {
    case 0x81: case 0x82: case 0x83: case 0xA0: case 0xA1: case 0xA2:
    case 0x85: case 0xC0: case 0xC1: case 0xE0: case 0xE1:
      return true;
    default:
      return type == 0;
  }
}

}  // namespace

bool IsExfatDirectorySector(std::span<const uint8_t> bytes, uint32_t sectorSize) {
  if (sectorSize < 2 * kExfatEntryBytes || bytes.size() < sectorSize) return false;
  for (uint32_t at = 0; at < sectorSize; at += kExfatEntryBytes)
    if (!IsKnownType(bytes[at])) return false;
  ExfatEntrySet set;
  for (uint32_t at = 0; at < sectorSize; at += kExfatEntryBytes) {
    const ExfatSetStatus status = ParseExfatEntrySet(bytes.subspan(at), &set);
    if (status == ExfatSetStatus::kValid || status == ExfatSetStatus::kCut) return true;
  }
  return false;
}

}  // namespace pellmoor
