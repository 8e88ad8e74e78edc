// The boot-sector tests and the area classification on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/boot_sector.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> bytes(data, size);
  pellmoor::IsNtfsBootSector(bytes);
  pellmoor::IsBitLockerBootSector(bytes);
  pellmoor::IsFat16BootSector(bytes);
  pellmoor::IsFat32BootSector(bytes);
  pellmoor::IsFatBootSector(bytes);
  pellmoor::IsExtSuperblock(bytes);
  pellmoor::ClassifyArea(bytes);
  return 0;
}
