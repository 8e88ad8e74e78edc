// The exFAT quick walk, extraction and free-range walk over a small volume
// held in memory: a fixed boot region (512-byte sectors, clusters of one to
// eight sectors by the input's first byte) and FAT, bitmap and folders from
// the input, laid over the volume from the FAT on.
#include <algorithm>
#include <cstdint>
#include <cstring>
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

// Gathers each file the walk reports, so that its data can be extracted once the walk is over.
class CollectingSink final : public pellmoor::ExfatFileSink {
 public:
  void OnFile(const pellmoor::FileEntryRecord& record, uint32_t, uint32_t) override {
    files.push_back(record);
  }
  std::vector<pellmoor::FileEntryRecord> files;
};

// A content check that passes a sector when it has bytes and its first byte is odd, so the input
// decides which files pass.
int AnyCheck(const uint8_t* sector, uint32_t length, const char*, uint64_t) {
  return length && (sector[0] & 1);
}

}  // namespace

namespace {

// Fixed layout: FAT at sector 24, eight FAT sectors, heap at 32; a 512-sector volume gives 480,
// 240, 120 or 60 clusters for shifts 0 to 3.
constexpr uint32_t kSector = 512;
constexpr uint32_t kFatOffset = 24;
constexpr uint32_t kHeapOffset = 32;
constexpr uint32_t kVolumeSectors = 512;

// A boot region as mkfs.exfat lays it out, with its checksum.
void WriteBootRegion(uint8_t* b, uint8_t clusterShift) {
  using namespace pellmoor;
  b[0] = 0xEB; b[1] = 0x76; b[2] = 0x90;
  std::memcpy(b + 3, "EXFAT   ", 8);
  PutLe64(b + 72, kVolumeSectors);
  PutLe32(b + 80, kFatOffset);
  PutLe32(b + 84, kHeapOffset - kFatOffset);
  PutLe32(b + 88, kHeapOffset);
  PutLe32(b + 92, (kVolumeSectors - kHeapOffset) >> clusterShift);
  // Offset 96 is the root folder's first cluster, here 4.
  PutLe32(b + 96, 4);
  b[105] = 1;
  b[108] = 9;
  b[109] = clusterShift;
  b[110] = 1;
  b[510] = 0x55;
  b[511] = 0xAA;
  // Sector 11, the checksum sector, gets the sum repeated in each 4-byte word.
  const uint32_t sum = ExfatBootChecksum(b, kSector);
  for (uint32_t i = 0; i < kSector; i += 4) PutLe32(b + 11 * kSector + i, sum);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pellmoor;
  if (size < 1) return 0;
  std::vector<uint8_t> bytes(uint64_t{kVolumeSectors} * kSector, 0);
  WriteBootRegion(bytes.data(), data[0] % 4);
  // Input after byte 0 is laid from the FAT on, cut to (512 - 24) * 512 = 249856 bytes, so the
  // boot region stays as written.
  const size_t room = bytes.size() - kFatOffset * kSector;
  std::memcpy(bytes.data() + kFatOffset * kSector, data + 1, std::min(size - 1, room));
  ExfatBootParams params;
  if (ParseExfatBootRegion(bytes, &params) != 0) return 0;
  const uint32_t sectorSize = kSector;

  static fuzz::MemoryDevice device;
  SectorReader reader = device.Load(bytes.data(), bytes.size(), kSector);
  ExfatFat fat;
  fat.Attach(&reader, params.fatOffset, params);
  ExfatVolume volume;
  volume.reader = &reader;
  volume.fat = &fat;
  volume.params = params;
  volume.areaSectors = bytes.size() / sectorSize;

  ExfatAllocationBitmap bitmap;
  // A first walk with no check or sink takes one step of the root, only to learn the bitmap's
  // cluster and size.
  ExfatFolderWalk root(volume, 0, {}, nullptr);
  root.Start();
  root.Step();
  if (root.bitmapCluster() && bitmap.Load(volume, root.bitmapCluster(), root.bitmapBytes()) == 0)
    volume.bitmap = &bitmap;
  CollectingSink sink;
  ExfatFolderWalk walk(volume, 0, AnyCheck, &sink);
  walk.Start();
  // At most 4096 steps, so looping cluster chains still end.
  for (int steps = 0; steps < 4096 && walk.Step(); ++steps) {
  }
  for (const auto& file : sink.files) {
    const ExfatDataPlan plan = ExfatPlanOfRecord(reader, sectorSize, file);
    // At most 1 MiB per file; the sink drops the bytes.
    ExtractExfatData(volume, plan, 1u << 20, [](const uint8_t*, uint32_t) { return 0; });
  }
  uint64_t sector = 0, count = 0;
  // At most 64 free ranges, stopping at an empty one; each search starts past the range before it.
  for (int i = 0; i < 64; ++i) {
    bitmap.NextFreeRange(&sector, &count, volume.areaSectors);
    if (!count) break;
    sector += count;
  }
  ExfatWalkedFolderClusters(volume);
  return 0;
}
