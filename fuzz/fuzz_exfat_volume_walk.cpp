// The exFAT quick walk, extraction and free-range walk over an arbitrary small
// volume held in memory: boot region, FAT, bitmap and folders all come from
// the input; the boot region's checksum is set right so that the walk runs.
#include <cstdint>
#include <vector>

#include "engine/boot_sector.h"
#include "fs/exfat/exfat_allocation_bitmap.h"
#include "fs/exfat/exfat_boot_params.h"
#include "fs/exfat/exfat_extract.h"
#include "fs/exfat/exfat_folder_walk.h"
#include "fs/exfat/exfat_record.h"
#include "fuzz/memory_device.h"
#include "platform/endian.h"

namespace {

class CollectingSink final : public pellmoor::ExfatFileSink {
 public:
  void OnFile(const pellmoor::FileEntryRecord& record, uint32_t, uint32_t) override {
    files.push_back(record);
  }
  std::vector<pellmoor::FileEntryRecord> files;
};

int AnyCheck(const uint8_t* sector, uint32_t length, const char*, uint64_t) {
  return length && (sector[0] & 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pellmoor;
  if (size < 12 * 512 || size > (4u << 20)) return 0;
  std::vector<uint8_t> bytes(data, data + size);
  if (!IsExfatBootSector(bytes)) return 0;
  const uint32_t sectorSize = 1u << bytes[108];
  if (bytes.size() < uint64_t{sectorSize} * 12) return 0;
  const uint32_t sum = ExfatBootChecksum(bytes.data(), sectorSize);
  for (uint32_t i = 0; i < sectorSize; i += 4) PutLe32(bytes.data() + 11 * sectorSize + i, sum);
  ExfatBootParams params;
  if (ParseExfatBootRegion(bytes, &params) != 0) return 0;
  // Keep one input's work small.
  if (params.clusterCount > (1u << 16) || params.clusterBytes() > (1u << 20)) return 0;

  static fuzz::MemoryDevice device;
  SectorReader reader = device.Load(bytes.data(), bytes.size(), 512);
  ExfatFat fat;
  fat.Attach(&reader, params.fatOffset, params);
  ExfatVolume volume;
  volume.reader = &reader;
  volume.fat = &fat;
  volume.params = params;
  volume.areaSectors = bytes.size() / sectorSize;

  ExfatAllocationBitmap bitmap;
  ExfatFolderWalk root(volume, 0, {}, nullptr);
  root.Start();
  root.Step();
  if (root.bitmapCluster() && bitmap.Load(volume, root.bitmapCluster(), root.bitmapBytes()) == 0)
    volume.bitmap = &bitmap;
  CollectingSink sink;
  ExfatFolderWalk walk(volume, 0, AnyCheck, &sink);
  walk.Start();
  for (int steps = 0; steps < 4096 && walk.Step(); ++steps) {
  }
  for (const auto& file : sink.files) {
    const ExfatDataPlan plan = ExfatPlanOfRecord(reader, sectorSize, file);
    ExtractExfatData(volume, plan, 1u << 20, [](const uint8_t*, uint32_t) { return 0; });
  }
  uint64_t sector = 0, count = 0;
  for (int i = 0; i < 64; ++i) {
    bitmap.NextFreeRange(&sector, &count, volume.areaSectors);
    if (!count) break;
    sector += count;
  }
  return 0;
}
