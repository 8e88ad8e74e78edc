// NTFS file records from arbitrary bytes: run decoding and record parsing on
// the raw input, then a whole quick scan, listing and recovery over a small
// in-memory volume whose MFT records are the input. The first input byte
// picks whether record 0 (the MFT's own runs) is also taken from the input
// or built intact, so that both the MFT lookup and the records behind it are
// reached.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fs/ntfs/fast_ntfs_recovery.h"
#include "fs/ntfs/ntfs_record.h"
#include "fs/ntfs/ntfs_runs.h"
#include "platform/codepage.h"

namespace {

using namespace pellmoor;

constexpr uint32_t kSector = 512;
constexpr uint32_t kMftSector = 8;  // one sector per cluster: cluster 8
constexpr uint32_t kRecords = 32;
constexpr uint32_t kImageSectors = 160;

std::string g_outputFolder;

void Put16(uint8_t* p, uint16_t v) { p[0] = v & 0xFF; p[1] = v >> 8; }
void Put32(uint8_t* p, uint32_t v) { for (int i = 0; i < 4; ++i) p[i] = (v >> (8 * i)) & 0xFF; }
void Put64(uint8_t* p, uint64_t v) { for (int i = 0; i < 8; ++i) p[i] = (v >> (8 * i)) & 0xFF; }

void WriteBootSector(uint8_t* boot) {
  std::memcpy(boot + 3, "NTFS    ", 8);
  Put16(boot + 11, kSector);
  boot[13] = 1;
  Put64(boot + 40, kImageSectors - 1);
  Put64(boot + 48, kMftSector);
  boot[510] = 0x55;
  boot[511] = 0xAA;
}

// Record 0 as mkfs.ntfs lays it out, reduced to what the engine reads: an
// unnamed non-resident data attribute whose one run covers the MFT.
void WriteMftRecord(uint8_t* r) {
  std::memcpy(r, "FILE", 4);
  Put16(r + 4, 48);
  Put16(r + 6, 3);
  Put16(r + 20, 56);
  Put16(r + 22, 0x0001);
  Put32(r + 24, 56 + 80 + 8);
  Put32(r + 28, 1024);
  uint8_t* a = r + 56;
  Put32(a, kAttrData);
  Put32(a + 4, 80);
  a[8] = 1;
  Put16(a + 32, 64);
  Put64(a + 48, kRecords * 1024);
  const uint8_t run[] = {0x11, static_cast<uint8_t>(kRecords * 2), static_cast<uint8_t>(kMftSector), 0};
  std::memcpy(a + 64, run, sizeof(run));
  Put32(r + 56 + 80, kAttrEnd);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char folder[] = "/tmp/pellmoor-fuzz-ntfs-XXXXXX";
  if (!::mkdtemp(folder)) std::abort();
  ::setenv("XDG_DATA_HOME", folder, 1);
  g_outputFolder = std::string(folder) + "/out";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const bool intactMft = data[0] & 1;
  ++data;
  --size;

  // The raw bytes as one record and as one run list.
  std::vector<uint8_t> record(data, data + std::min<std::size_t>(size, 1024));
  record.resize(1024, 0);
  ApplyFixup(record.data(), record.size(), 2, 512);
  ParsedFileRecord parsed;
  ParseFileRecord(record.data(), record.size(), &parsed);
  std::vector<DataRun> runs;
  DecodeRunList(data, 0, size, &runs);
  PlaceRuns(runs);

  // The in-memory volume.
  std::vector<uint8_t> image(kImageSectors * kSector, 0);
  WriteBootSector(image.data());
  uint8_t* mft = image.data() + kMftSector * kSector;
  std::size_t offset = 0;
  if (intactMft) {
    WriteMftRecord(mft);
    offset = 1024;
  }
  std::memcpy(mft + offset, data, std::min<std::size_t>(size, kRecords * 1024 - offset));

  const int fd = ::memfd_create("ntfs", MFD_CLOEXEC);
  if (fd < 0) std::abort();
  if (::write(fd, image.data(), image.size()) != static_cast<ssize_t>(image.size())) std::abort();
  {
    CFastNtfsRecovery engine;
    engine.KeepResultsInMemory();
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (engine.OpenImage(Utf8ToUtf16(path).c_str(), 0) == 0 && engine.Scan(nullptr) == 0) {
      std::vector<FileEntryRecord> root;
      engine.ListFolder(nullptr, 0, &root);
      for (std::size_t i = 0; i < root.size() && i < 8; ++i) {
        const FileEntryRecord& entry = root[i];
        char16_t entryPath[260];
        engine.GetEntryPath(&entry, entryPath, 260);
        std::vector<FileEntryRecord> children;
        if (entry.isFolder) engine.ListFolder(&entry, 1, &children);
        const std::string target = g_outputFolder + (entry.isFolder ? "/folder" : "/file");
        engine.Recover(&entry, Utf8ToUtf16(target).c_str(), 0);
        uint8_t buffer[4096];
        uint32_t bufferSize = sizeof(buffer);
        char16_t temp[260];
        engine.ReadEntryData(&entry, temp, buffer, &bufferSize, nullptr, nullptr);
      }
      if (engine.LoadAllocationBitmap() == 0) {
        uint64_t sector = 0, count = 0;
        engine.NextFreeRange(&sector, &count);
      }
    }
  }
  ::close(fd);
  // Recovered files of one run would otherwise pile up as "file(1)", "file(2)", ...
  std::error_code ec;
  std::filesystem::remove_all(g_outputFolder, ec);
  return 0;
}
