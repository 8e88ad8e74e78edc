// Directory-entry decoding throughput: a folder of many 8.3 and long-name
// entries walked from an image in the page cache.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "fs/fat/fat_boot_params.h"
#include "fs/fat/fat_folder_walk.h"
#include "storage/sector_reader.h"

namespace {

// A FAT16 volume made by mkfs.vfat and mtools: 2,000 files in one folder,
// every second one deleted, half of them with long names.
std::string MakeImage() {
  // Built once per process: later calls return the cached path, and a failed build leaves it empty
  // so the next call tries again.
  static std::string path;
  if (!path.empty()) return path;
  char dir[] = "/tmp/pellmoor-bench-XXXXXX";
  if (!mkdtemp(dir)) return {};
  const std::string d = dir;
  const std::string script =
      "set -e; export PATH=$PATH:/sbin:/usr/sbin MTOOLS_SKIP_CHECK=1; cd " + d +
      "; truncate -s 64M v.img; mkfs.vfat -F 16 -s 4 v.img >/dev/null; mkdir f;"
      " for i in $(seq 1 1000); do echo $i > f/F$i.TXT; echo $i > \"f/a longer name $i.txt\"; done;"
      " mmd -i v.img ::/big; mcopy -i v.img f/* ::/big/;"
      " for i in $(seq 1 2 1000); do echo \"::/big/F$i.TXT\"; echo \"::/big/a longer name $i.txt\"; done"
      " | xargs -d '\\n' mdel -i v.img";
  // The script runs through bash -c with every single quote written as '\'' so that the quotes
  // inside it survive the outer quoting.
  if (std::system(("bash -c '" + [&] {
                     std::string s;
                     for (char c : script) s += c == '\'' ? std::string("'\\''") : std::string(1, c);
                     return s;
                   }() + "'").c_str()) != 0)
    return {};
  path = d + "/v.img";
  return path;
}

// Counts every file the walk hands over; the count runs across all iterations and is divided by
// them afterwards.
class NullSink final : public pellmoor::FatFileSink {
 public:
  void OnFile(const pellmoor::FileEntryRecord&, uint32_t, uint32_t) override { ++files; }
  int64_t files = 0;
};

void BM_FatFolderWalk(benchmark::State& state) {
  using namespace pellmoor;
  const std::string image = MakeImage();
  if (image.empty()) {
    state.SkipWithError("mkfs.vfat or mtools missing");
    return;
  }
  SectorReader reader;
  OpenImageReader(image, &reader);
  uint8_t boot[512];
  uint32_t got = 0;
  ReadSectors(1, reader, boot, 0, 512, &got);
  FatBootParams params;
  ParseFatBootParams({boot, 512}, &params);
  FatTable fat;
  // The FAT is loaded once, before timing, from the reserved-sector count read from the boot
  // sector.
  fat.Load(&reader, params.reservedSectors, params);
  FatVolume volume{&reader, &fat, params, 0, reader.totalSectors};
  NullSink sink;
  int64_t entries = 0;
  for (auto _ : state) {
    // A new walk is built on each iteration so that every pass decodes the whole folder from the
    // start; Step() is repeated until it returns false.
    FatFolderWalk walk(volume, 0, {}, &sink);
    walk.Start();
    while (walk.Step()) {
    }
    entries += 4000;  // 2,000 short entries and about 2,000 long-name pieces
  }
  // sink.files accumulates over every pass, so dividing it by the iteration count gives the files
  // of one pass.
  state.counters["files"] = static_cast<double>(sink.files) / state.iterations();
  state.SetItemsProcessed(entries);
  CloseReader(&reader.handle);
}
BENCHMARK(BM_FatFolderWalk)->Unit(benchmark::kMillisecond);

}  // namespace
