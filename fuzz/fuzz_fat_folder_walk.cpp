// The FAT folder walk over an arbitrary small volume held in memory: boot
// sector, FAT and folder data all come from the input.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fs/fat/fat_boot_params.h"
#include "fs/fat/fat_extract.h"
#include "fs/fat/fat_folder_walk.h"
#include "fs/fat/fat_long_name.h"
#include "fs/fat/fat_allocation_bitmap.h"
#include "storage/sector_reader.h"

namespace {

// Collects every record the walk reports, so that the files can be extracted after the walk has
// finished.
class CountingSink final : public pellmoor::FatFileSink {
 public:
  void OnFile(const pellmoor::FileEntryRecord& record, uint32_t, uint32_t) override {
    files.push_back(record);
  }
  std::vector<pellmoor::FileEntryRecord> files;
};

// Accepts a sector when its first byte is odd. The length test keeps an empty sector from being
// read.
int AnyCheck(const uint8_t* sector, uint32_t length, const char*, uint64_t) {
  return length && (sector[0] & 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pellmoor;
  if (size < 512 || size > (4u << 20)) return 0;
  // Created once per process and reused. Each input first truncates it to zero, so a shorter input
  // leaves none of the previous input's tail behind.
  static const int fd = memfd_create("fat-fuzz", 0);
  if (fd < 0) return 0;
  if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;

  FatBootParams params;
  if (ParseFatBootParams({data, size}, &params) != 0) return 0;
  // Keep one input's work small: the walk is bounded by the cluster count.
  if (params.clusterCount > (1u << 16)) return 0;
  SectorReader reader;
  if (OpenImageReader("/proc/self/fd/" + std::to_string(fd), &reader) != 0) return 0;
  FatTable fat;
  fat.Load(&reader, params.reservedSectors, params);
  FatVolume volume;
  volume.reader = &reader;
  volume.fat = &fat;
  volume.params = params;
  // Trailing bytes that do not fill a sector are dropped: 1300 bytes with 512-byte sectors gives
  // 2.
  volume.areaSectors = size / params.bytesPerSector;

  CountingSink sink;
  FatFolderWalk walk(volume, 0, AnyCheck, &sink);
  walk.Start();
  // Step reports false when the walk is done; the 4096-step cap bounds each input's work.
  for (int steps = 0; steps < 4096 && walk.Step(); ++steps) {
  }
  for (const auto& file : sink.files) {
    // Reads at most 1 MiB per file; the callback discards the bytes and returns 0.
    ExtractFatClusters(volume, file, file.size > (1u << 20) ? (1u << 20) : file.size,
                       [](const uint8_t*, uint32_t, uint64_t) { return 0; });
  }
  FatAllocationBitmap bitmap;
  bitmap.Build(fat, params);
  uint64_t sector = 0, count = 0;
  // Each search resumes after the last range found; a zero count ends it early.
  for (int i = 0; i < 64; ++i) {
    bitmap.NextFreeRange(&sector, &count, volume.areaSectors);
    if (!count) break;
    sector += count;
  }
  CloseReader(&reader.handle);
  return 0;
}
