// MBR, extended-partition and GPT parsing over an arbitrary in-memory disk.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "storage/partition_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr uint32_t kSector = 512;
  const uint64_t sectors = size / kSector;
  auto read = [&](uint64_t lba, uint8_t* buffer) {
    if (lba >= sectors) return false;
    std::memcpy(buffer, data + lba * kSector, kSector);
    return true;
  };
  // A disk claimed larger than the bytes exercises the "past the data" paths too.
  pellmoor::ParsePartitionTable(read, sectors, kSector);
  pellmoor::ParsePartitionTable(read, sectors * 64 + 1, kSector);
  return 0;
}
