// The NTFS deep engine fed as the deep-scan coordinator feeds it: 64 KiB
// reads from an image, every sector that starts a plausible file record
// handed over, then the folder pass. Compares an area dense with file
// records (a contiguous MFT of files in a few hundred folders) with an area
// of random bytes, and shows memory on a large disk of records: a sparse
// 4 TiB image whose MFT holds more file records than the memory budget
// admits, fed record by record.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "fs/ntfs/professional_ntfs_recovery.h"
#include "platform/codepage.h"
#include "platform/endian.h"

namespace {

using namespace pellmoor;

constexpr uint32_t kRecordBytes = 1024;
constexpr uint64_t kMftSector = 64;  // volume at sector 0, MFT at cluster 8 of 4 KiB
constexpr uint32_t kFolders = 300;
constexpr uint32_t kFirstFolder = 16;
constexpr uint32_t kFirstFile = kFirstFolder + kFolders;
constexpr uint64_t kAreaBytes = 64ull << 20;
constexpr uint32_t kChunkBytes = 65536;
constexpr uint16_t kSequence = 7;

void Put16(uint8_t* p, uint16_t v) { p[0] = v & 0xFF; p[1] = v >> 8; }
void Put32(uint8_t* p, uint32_t v) { for (int i = 0; i < 4; ++i) p[i] = (v >> (8 * i)) & 0xFF; }
void Put64(uint8_t* p, uint64_t v) { for (int i = 0; i < 8; ++i) p[i] = (v >> (8 * i)) & 0xFF; }

// A deleted file (data in one run of 4 clusters) or folder record n in
// folder parent, as it lies on disk: sequence numbers at the sector ends.
void WriteRecord(uint8_t* r, uint32_t n, uint32_t parent, bool folder) {
  std::memset(r, 0, kRecordBytes);
  std::memcpy(r, "FILE", 4);
  Put16(r + 4, 48);
  Put16(r + 6, 3);
  Put16(r + 20, 56);
  Put16(r + 22, folder ? 0x0002 : 0x0000);
  Put32(r + 28, kRecordBytes);
  Put32(r + 44, n);
  char name[32];
  const int chars = std::snprintf(name, sizeof(name), folder ? "folder%u" : "file%u.dat", n);
  uint8_t* a = r + 56;
  const uint32_t value = 66 + 2 * chars;
  const uint32_t length = (24 + value + 7) & ~7u;
  Put32(a, 0x30);
  Put32(a + 4, length);
  Put32(a + 16, value);
  Put16(a + 20, 24);
  Put64(a + 24, parent);
  a[24 + 64] = static_cast<uint8_t>(chars);
  a[24 + 65] = 1;
  for (int i = 0; i < chars; ++i) Put16(a + 24 + 66 + 2 * i, static_cast<uint8_t>(name[i]));
  uint32_t at = 56 + length;
  if (!folder) {
    uint8_t* d = r + at;
    Put32(d, 0x80);
    Put32(d + 4, 72);
    d[8] = 1;
    Put16(d + 32, 64);
    Put64(d + 40, 4 * 4096);
    Put64(d + 48, 4 * 4096 - 100);
    const uint8_t run[] = {0x21, 4, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), 0};
    std::memcpy(d + 64, run, sizeof(run));
    at += 72;
  }
  Put32(r + at, 0xFFFFFFFF);
  Put32(r + 24, at + 8);
  Put16(r + 48, kSequence);
  Put16(r + 510, kSequence);
  Put16(r + 1022, kSequence);
}

uint32_t ParentOf(uint32_t n) { return n < kFirstFile ? (n < kFirstFolder + 30 ? 5 : kFirstFolder + n % 30) : kFirstFolder + n % kFolders; }

std::string TempPath(const char* name) {
  static const std::string folder = [] {
    char dir[] = "/tmp/pellmoor-bench-deep-XXXXXX";
    if (!::mkdtemp(dir)) std::abort();
    ::setenv("XDG_DATA_HOME", dir, 1);
    return std::string(dir);
  }();
  return folder + "/" + name;
}

const std::string& DenseImage() {
  static const std::string path = [] {
    const std::string p = TempPath("dense.img");
    std::vector<uint8_t> image(kAreaBytes, 0);
    const uint32_t records = static_cast<uint32_t>((kAreaBytes - kMftSector * 512) / kRecordBytes);
    for (uint32_t n = kFirstFolder; n < records; ++n)
      WriteRecord(image.data() + kMftSector * 512 + n * kRecordBytes, n, ParentOf(n), n < kFirstFile);
    FILE* f = std::fopen(p.c_str(), "wb");
    std::fwrite(image.data(), 1, image.size(), f);
    std::fclose(f);
    return p;
  }();
  return path;
}

const std::string& RandomImage() {
  static const std::string path = [] {
    const std::string p = TempPath("random.img");
    std::vector<uint8_t> image(kAreaBytes);
    std::mt19937_64 random(42);
    for (std::size_t i = 0; i < image.size(); i += 8) {
      const uint64_t v = random();
      std::memcpy(image.data() + i, &v, 8);
    }
    FILE* f = std::fopen(p.c_str(), "wb");
    std::fwrite(image.data(), 1, image.size(), f);
    std::fclose(f);
    return p;
  }();
  return path;
}

bool LooksLikeFileRecord(const uint8_t* s) {
  return std::memcmp(s, "FILE", 4) == 0 && Le32(s + 24) <= kRecordBytes &&
         Le32(s + 28) == kRecordBytes && Le16(s + 48) == Le16(s + 510);
}

uint64_t StatusKiB(const char* field) {
  FILE* f = std::fopen("/proc/self/status", "r");
  char line[256];
  uint64_t kib = 0;
  while (f && std::fgets(line, sizeof(line), f))
    if (std::strncmp(line, field, std::strlen(field)) == 0) kib = std::strtoull(line + std::strlen(field), nullptr, 10);
  if (f) std::fclose(f);
  return kib;
}

// One deep scan of the image as the coordinator runs it.
void ScanImage(benchmark::State& state, const std::string& path) {
  std::vector<uint8_t> chunk(kChunkBytes);
  uint64_t found = 0;
  for (auto _ : state) {
    CProfessionalNtfsRecovery engine;
    engine.OpenImage(Utf8ToUtf16(path).c_str(), 0);
    engine.BeginNtfsDeepScan(nullptr);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    for (uint64_t offset = 0; offset < kAreaBytes; offset += kChunkBytes) {
      const ssize_t got = ::pread(fd, chunk.data(), kChunkBytes, static_cast<off_t>(offset));
      if (got <= 0) break;
      for (ssize_t at = 0; at + kRecordBytes <= got; at += 512) {
        uint8_t* s = chunk.data() + at;
        if (!LooksLikeFileRecord(s) || (Le16(s + 22) & 0x0002)) continue;
        engine.ProcessFoundRecord(s, static_cast<std::size_t>(got - at), (offset + at) / 512, kDeepPassFiles, 0);
      }
    }
    ::close(fd);
    engine.FinishNtfsDeepScan();
    found = engine.GetEntryCount();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kAreaBytes));
  state.counters["entries"] = static_cast<double>(found);
  state.counters["rssMiB"] = static_cast<double>(StatusKiB("VmRSS:")) / 1024;
}

void BM_DeepScanDenseRecords(benchmark::State& state) { ScanImage(state, DenseImage()); }
void BM_DeepScanRandomBytes(benchmark::State& state) { ScanImage(state, RandomImage()); }
BENCHMARK(BM_DeepScanDenseRecords)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DeepScanRandomBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

// Records of a 4 TiB disk's MFT, generated one by one (the disk is a sparse
// file holding only the folders), beyond what the budget admits: memory
// stays flat and the surplus is counted.
void BM_DeepScanRecordsPastTheBudget(benchmark::State& state) {
  const uint64_t records = static_cast<uint64_t>(state.range(0));
  const std::string path = TempPath("large.img");
  {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    std::vector<uint8_t> folder(kRecordBytes);
    for (uint32_t n = kFirstFolder; n < kFirstFile; ++n) {
      WriteRecord(folder.data(), n, ParentOf(n), true);
      ::pwrite(fd, folder.data(), kRecordBytes, static_cast<off_t>(kMftSector * 512 + n * kRecordBytes));
    }
    if (::ftruncate(fd, static_cast<off_t>(4ull << 40)) != 0) std::abort();
    ::close(fd);
  }
  std::vector<uint8_t> record(kRecordBytes);
  uint64_t stored = 0, over = 0;
  for (auto _ : state) {
    CProfessionalNtfsRecovery engine;
    engine.OpenImage(Utf8ToUtf16(path).c_str(), 0);
    engine.BeginNtfsDeepScan(nullptr);
    for (uint64_t i = 0; i < records; ++i) {
      const uint32_t n = kFirstFile + static_cast<uint32_t>(i);
      WriteRecord(record.data(), n, ParentOf(n), false);
      engine.ProcessFoundRecord(record.data(), record.size(), kMftSector + 2ull * n, kDeepPassFiles, 0);
    }
    engine.FinishNtfsDeepScan();
    stored = engine.GetEntryCount();
    over = engine.recordsOverBudget();
    // The log of millions of records is gigabytes: not kept.
    const std::string log = Utf16ToUtf8(engine.store()->logPath());
    for (const char* suffix : {"", "_Relation", "_DirInfo"}) std::filesystem::remove(log + suffix);
  }
  std::filesystem::remove(path);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * records));
  state.counters["stored"] = static_cast<double>(stored);
  state.counters["overBudget"] = static_cast<double>(over);
  state.counters["rssMiB"] = static_cast<double>(StatusKiB("VmRSS:")) / 1024;
  state.counters["peakRssMiB"] = static_cast<double>(StatusKiB("VmHWM:")) / 1024;
}
BENCHMARK(BM_DeepScanRecordsPastTheBudget)->Arg(6000000)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
