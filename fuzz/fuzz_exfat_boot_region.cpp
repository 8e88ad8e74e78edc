// The exFAT boot-region tests and parse on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/boot_sector.h"
#include "fs/exfat/exfat_boot_params.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Inputs over 64 KiB are left out, so each run stays short.
  if (size > 65536) return 0;
  std::span<const uint8_t> bytes(data, size);
  pellmoor::IsExfatBootSector(bytes);
  pellmoor::IsExfatBootRegion(bytes);
  pellmoor::ExfatBootParams params;
  // The geometry is used only when the parse answers 0, placing the root cluster the region itself
  // names.
  if (pellmoor::ParseExfatBootRegion(bytes, &params) == 0) {
    params.ClusterSector(params.rootCluster);
    params.clusterBytes();
  }
  return 0;
}
