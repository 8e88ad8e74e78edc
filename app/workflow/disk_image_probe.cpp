/*
 * Tells whether an image file holds a partition table by giving ParsePartitionTable a 512-byte
 * sector reader over the file and checking that it found any partition.
 */
#include "app/workflow/disk_image_probe.h"

#include <fstream>

#include "storage/partition_table.h"

namespace pellmoor::app {

bool HoldsPartitionTable(const std::string& imagePath) {
  constexpr uint32_t kSectorSize = 512;
  std::ifstream image(imagePath, std::ios::binary | std::ios::ate);
  if (!image) return false;
  const auto bytes = static_cast<uint64_t>(image.tellg());
  const SectorSource read = [&](uint64_t lba, uint8_t* buffer) {
    // Clears a failed earlier read so that this seek and read can work.
    image.clear();
    image.seekg(static_cast<std::streamoff>(lba * kSectorSize));
    return static_cast<bool>(image.read(reinterpret_cast<char*>(buffer), kSectorSize));
  };
  return !ParsePartitionTable(read, bytes / kSectorSize, kSectorSize).empty();
}

}  // namespace pellmoor::app
