// The NTFS deep engine over an area built from arbitrary bytes: every sector
// that starts "FILE" is handed to ProcessFoundRecord as the deep-scan
// coordinator would (with whatever follows it, or 8 KiB read from the disk
// near the end), the first record also to the folder pass under a number from
// the input, then the folder pass, listing, paths and data reads. The first
// input byte picks whether the area starts with an NTFS boot sector whose MFT
// is the input's sector 8 (so the MFT map is seeded from the input).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <string>
#include <vector>

#include "fs/ntfs/ntfs_data_start.h"
#include "fs/ntfs/professional_ntfs_recovery.h"
#include "fuzz/memory_device.h"
#include "platform/codepage.h"
#include "platform/endian.h"

namespace {

using namespace pellmoor;

constexpr uint32_t kSector = 512;
constexpr std::size_t kMaxArea = 256 * 1024;
constexpr std::size_t kTailBytes = 8192;

void WriteBootSector(uint8_t* boot, uint64_t sectors) {
  std::memcpy(boot + 3, "NTFS    ", 8);
  boot[11] = kSector & 0xFF;
  boot[12] = kSector >> 8;
  boot[13] = 1;
  for (int i = 0; i < 8; ++i) boot[40 + i] = static_cast<uint8_t>((sectors - 1) >> (8 * i));
  boot[48] = 8;
  boot[510] = 0x55;
  boot[511] = 0xAA;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char folder[] = "/tmp/pellmoor-fuzz-ntfs-deep-XXXXXX";
  if (!::mkdtemp(folder)) std::abort();
  ::setenv("XDG_DATA_HOME", folder, 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  const bool withBoot = data[0] & 1;
  uint32_t folderNumber = 0;
  std::memcpy(&folderNumber, data + 1, 4);
  data += 5;
  size -= 5;
  std::vector<uint8_t> area(data, data + std::min(size, kMaxArea));
  area.resize((area.size() + kSector - 1) / kSector * kSector + 16 * kSector, 0);
  if (withBoot) WriteBootSector(area.data(), area.size() / kSector);

  static fuzz::MemoryDevice device;
  const SectorReader reader = device.Load(area.data(), area.size(), kSector);
  static const std::string path = "/proc/self/fd/" + std::to_string(reader.handle);

  CProfessionalNtfsRecovery engine;
  engine.KeepResultsInMemory();
  if (engine.OpenImage(Utf8ToUtf16(path).c_str(), 0) != 0) return 0;
  if (engine.BeginNtfsDeepScan(nullptr) != 0) return 0;
  const uint32_t recordBytes = engine.recordBytes();
  std::vector<uint8_t> copy(kTailBytes);
  const std::size_t sectors = area.size() / kSector;
  for (std::size_t s = 0; s < sectors; ++s) {
    const uint8_t* at = area.data() + s * kSector;
    if (std::memcmp(at, "FILE", 4) != 0) continue;
    // The engine fixes records up in place: each call gets its own copy.
    const std::size_t available = std::min(kTailBytes, area.size() - s * kSector);
    copy.assign(kTailBytes, 0);
    std::memcpy(copy.data(), at, available);
    const std::size_t handed = available < recordBytes ? kTailBytes : available;
    engine.ProcessFoundRecord(copy.data(), handed, s, kDeepPassFiles, 0);
    if (s == 0 || s == 8) {
      std::memcpy(copy.data(), at, available);
      engine.ProcessFoundRecord(copy.data(), handed, s, kDeepPassFolders, folderNumber);
    }
  }
  engine.FinishNtfsDeepScan();

  std::vector<FileEntryRecord> root;
  engine.ListFolder(nullptr, 0, &root);
  for (std::size_t i = 0; i < root.size() && i < 8; ++i) {
    const FileEntryRecord& entry = root[i];
    char16_t entryPath[260];
    engine.GetEntryPath(&entry, entryPath, 260);
    std::vector<FileEntryRecord> children;
    if (entry.isFolder) engine.ListFolder(&entry, 1, &children);
    NtfsDataStartSector(entry, reader, kSector);
    uint64_t total = 0;
    engine.CopyEntryData(entry, 1 << 20, [&](const uint8_t*, uint32_t n) {
      total += n;
      return 0;
    });
  }
  return 0;
}
