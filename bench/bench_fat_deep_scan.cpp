// The FAT deep engine as the deep-scan coordinator drives it: every sector of
// an area tested (folder start, directory sector, or neither) and handed
// over. Three areas: a FAT32 volume of 30,000 files made by mkfs.vfat and
// mtools (dense with directory sectors), random bytes of the same size, and
// a large synthetic stretch of directory sectors that no folder start
// explains, so that everything waits: memory must stay near the budget.
// Each prints MB/s and the resident set (rss_mb) after the finish.

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/fat_dir_rules.h"
#include "fs/fat/professional_fat_recovery.h"
#include "platform/codepage.h"
#include "signatures/signature_catalogue.h"

namespace {

using namespace pellmoor;

constexpr std::size_t kSector = 512;

// Scan logs go to a folder of the benchmark's own.
const std::string& WorkFolder() {
  static const std::string folder = [] {
    char dir[] = "/tmp/pellmoor-bench-fatdeep-XXXXXX";
    if (!mkdtemp(dir)) return std::string();
    ::setenv("XDG_DATA_HOME", dir, 1);
    return std::string(dir);
  }();
  return folder;
}

std::string Shell(const std::string& script) {
  std::string quoted;
  for (char c : script) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return "bash -c '" + quoted + "'";
}

// FAT32, 300 folders of 100 files with long names, copied in one mcopy.
std::string DenseImage() {
  static std::string path;
  if (!path.empty() || WorkFolder().empty()) return path;
  const std::string d = WorkFolder();
  const std::string script =
      "set -e; export PATH=$PATH:/sbin:/usr/sbin MTOOLS_SKIP_CHECK=1; cd " + d +
      "; python3 -c 'import os\nfor i in range(300):\n d=\"t/Folder number %03d\" % i\n"
      " os.makedirs(d)\n for j in range(100):\n  open(d+\"/Document number %03d.txt\" % j,\"w\").write(\"x\"*(j*7))'"
      "; truncate -s 64M v.img; mkfs.vfat -F 32 -s 1 v.img >/dev/null; mcopy -s -i v.img t/* ::/";
  if (std::system(Shell(script).c_str()) != 0) return {};
  path = d + "/v.img";
  return path;
}

std::string RandomImage(std::size_t bytes) {
  static std::string path;
  if (!path.empty() || WorkFolder().empty()) return path;
  std::vector<uint8_t> data(bytes);
  std::mt19937_64 random(7);
  for (std::size_t i = 0; i + 8 <= bytes; i += 8) {
    const uint64_t v = random();
    std::memcpy(data.data() + i, &v, 8);
  }
  path = WorkFolder() + "/random.img";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), bytes);
  return path;
}

double ResidentMiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

// The coordinator's dispatch over an area already in memory.
void Feed(CProfessionalFatRecovery& engine, const uint8_t* area, std::size_t bytes, uint64_t first) {
  for (std::size_t at = 0; at + kSector <= bytes; at += kSector) {
    const uint8_t* s = area + at;
    if (IsDirectoryStart(s))
      engine.AddFolderStart({s, kSector}, first + at / kSector);
    else if (IsFatDirectorySector(s, kSector))
      engine.AddFolderSector({s, kSector}, first + at / kSector);
  }
}

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void ScanArea(benchmark::State& state, const std::string& image) {
  if (image.empty()) {
    state.SkipWithError("the image could not be made (mkfs.vfat, mtools, python3)");
    return;
  }
  const std::vector<uint8_t> area = ReadAll(image);
  uint64_t found = 0;
  double rss = 0;
  for (auto _ : state) {
    CProfessionalFatRecovery engine;
    engine.OpenImage(Utf8ToUtf16(image).c_str(), u'B');
    engine.BeginFatDeepScan(nullptr);
    engine.SeedBootGeometry();
    Feed(engine, area.data(), area.size(), 0);
    engine.FinishFatDeepScan();
    found = engine.GetEntryCount();
    rss = ResidentMiB();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * area.size()));
  state.counters["records"] = static_cast<double>(found);
  state.counters["rss_mb"] = rss;
}

void BM_FatDeepDirectoryDense(benchmark::State& state) { ScanArea(state, DenseImage()); }
BENCHMARK(BM_FatDeepDirectoryDense)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_FatDeepRandomBytes(benchmark::State& state) {
  ScanArea(state, RandomImage(64u << 20));
}
BENCHMARK(BM_FatDeepRandomBytes)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// A directory sector of 16 long-named files whose clusters vary with n.
void SyntheticSector(uint8_t* s, uint64_t n) {
  std::memset(s, 0, kSector);
  for (int slot = 0; slot < 16; ++slot) {
    uint8_t* e = s + slot * 32;
    std::snprintf(reinterpret_cast<char*>(e), 12, "F%07lluTXT",
                  static_cast<unsigned long long>((n * 16 + slot) % 10000000));
    e[11] = kAttrArchive;
    const uint16_t time = 12 << 11, date = (40 << 9) | (1 << 5) | 1;
    for (int at : {14, 22}) e[at] = time & 0xFF, e[at + 1] = time >> 8;
    for (int at : {16, 18, 24}) e[at] = date & 0xFF, e[at + 1] = date >> 8;
    const uint32_t cluster = static_cast<uint32_t>(n * 16 + slot + 100);
    e[20] = (cluster >> 16) & 0xFF, e[21] = cluster >> 24;
    e[26] = cluster & 0xFF, e[27] = (cluster >> 8) & 0xFF;
    e[28] = 100;
  }
}

// Directory sectors that no layout places: all of them would wait. The
// argument is the stretch in MiB; memory stays near the 256 MiB budget.
void BM_FatDeepPendingFlood(benchmark::State& state) {
  const uint64_t sectors = static_cast<uint64_t>(state.range(0)) * 2048;
  const std::string image = RandomImage(64u << 20);  // only for the ".." reads
  double rss = 0;
  std::string note;
  std::vector<uint8_t> sector(kSector);
  for (auto _ : state) {
    CProfessionalFatRecovery engine;
    engine.OpenImage(Utf8ToUtf16(image).c_str(), u'B');
    engine.BeginFatDeepScan(nullptr);
    for (uint64_t n = 0; n < sectors; ++n) {
      SyntheticSector(sector.data(), n);
      engine.AddFolderSector({sector.data(), kSector}, 1000000 + n);
    }
    rss = ResidentMiB();
    engine.FinishFatDeepScan();
    note = ScanNotesText(engine.memoryNote());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * sectors * kSector));
  state.counters["rss_mb"] = rss;
  state.SetLabel(note.empty() ? "all kept" : "budget reached");
}
BENCHMARK(BM_FatDeepPendingFlood)->Arg(128)->Arg(1024)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
