// The exFAT deep rebuild over an arbitrary small area held in memory: every
// sector the directory-sector test accepts goes to the rebuild, in order,
// under the layout of the input's boot region (checksum set right), or of a
// fixed one when the input has none; then the records are written and their
// data read back.
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <span>
#include <vector>

#include "engine/boot_sector.h"
#include "engine/scan_result_store.h"
#include "fs/exfat/exfat_boot_params.h"
#include "fs/exfat/exfat_deep_scan.h"
#include "fs/exfat/exfat_directory_sector.h"
#include "fs/exfat/exfat_extract.h"
#include "fs/exfat/exfat_record.h"
#include "fuzz/memory_device.h"
#include "platform/codepage.h"
#include "platform/endian.h"

namespace {

// Scan logs go to a folder of the target's own, removed at exit.
struct LogFolder {
  std::string folder;
  LogFolder() {
    char path[] = "/tmp/pellmoor-fuzz-exfatdeep-XXXXXX";
    if (mkdtemp(path)) folder = path;
    ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
  }
  ~LogFolder() {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pellmoor;
  constexpr uint32_t kSector = 512;
  if (size < kSector || size > (2u << 20)) return 0;
  std::vector<uint8_t> bytes(data, data + size);
  ExfatBootParams params;
  params.sectorsPerCluster = 1u << (bytes[0] % 4);
  params.clusterHeapOffset = 1;
  params.clusterCount = static_cast<uint32_t>(size / kSector);
  params.rootCluster = 2;
  params.volumeLength = size / kSector;
  if (IsExfatBootSector(bytes) && bytes[108] == 9 && bytes.size() >= 12 * kSector) {
    const uint32_t sum = ExfatBootChecksum(bytes.data(), kSector);
    for (uint32_t i = 0; i < kSector; i += 4) PutLe32(bytes.data() + 11 * kSector + i, sum);
    ExfatBootParams parsed;
    if (ParseExfatBootRegion(bytes, &parsed) == 0) params = parsed;
  }
  static fuzz::MemoryDevice device;
  SectorReader reader = device.Load(bytes.data(), bytes.size(), kSector);

  static LogFolder logs;
  // Each run writes a log of its own, removed again at its end.
  ScanResultStore owned;
  if (owned.OpenLog(u"Pro_Exfat_fuzz") != 0) return 0;
  ScanResultStore* store = &owned;
  ExfatDeepScan scan(&reader, kSector, 0);
  scan.SetStore(store);
  scan.SetBudget(1u << 20);
  scan.SeedGeometry(params, 0);
  for (uint64_t sector = 0; (sector + 1) * kSector <= bytes.size(); ++sector) {
    const std::span<const uint8_t> at(bytes.data() + sector * kSector, bytes.size() - sector * kSector);
    if (IsExfatDirectorySector(at, kSector)) scan.AddDirectorySector(at.first(kSector), sector);
  }
  scan.Finish();
  scan.memoryNote();
  std::vector<FileEntryRecord> children;
  store->ListChildren(MakeFolderKey(params.rootCluster, 0), &children);
  for (const FileEntryRecord& record : children) {
    if (record.isFolder) continue;
    ExfatVolume volume;
    volume.reader = &reader;
    volume.params = params;
    volume.areaSectors = bytes.size() / kSector;
    const ExfatDataPlan plan = ExfatPlanOfRecord(reader, kSector, record);
    ExtractExfatData(volume, plan, 1u << 16, [](const uint8_t*, uint32_t) { return 0; });
  }
  const std::u16string path = store->logPath();
  store->CloseLog();
  ScanResultStore::RemoveLog(path);
  return 0;
}
