// FAT lookups through the 16 MiB window: building the cluster-use bitmap of a
// FAT32 volume (one lookup per cluster) and walking a long chain.

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdlib>
#include <string>

#include "fs/fat/fat_allocation_bitmap.h"
#include "fs/fat/fat_boot_params.h"
#include "fs/fat/fat_table.h"
#include "storage/sector_reader.h"

namespace {

// A 1 GiB sparse FAT32 volume of 512-byte clusters (about 2 million) made by
// mkfs.vfat, holding one 64 MiB file.
std::string MakeImage() {
  static std::string path;
  if (!path.empty()) return path;
  char dir[] = "/tmp/pellmoor-bench-XXXXXX";
  if (!mkdtemp(dir)) return {};
  const std::string d = dir;
  const std::string cmd = "export PATH=$PATH:/sbin:/usr/sbin MTOOLS_SKIP_CHECK=1; cd " + d +
                          " && truncate -s 1G v.img && mkfs.vfat -F 32 -s 1 v.img >/dev/null &&"
                          " head -c 64M /dev/zero > big && mcopy -i v.img big ::/big";
  if (std::system(cmd.c_str()) != 0) return {};
  path = d + "/v.img";
  return path;
}

struct Volume {
  pellmoor::SectorReader reader;
  pellmoor::FatBootParams params;
  pellmoor::FatTable fat;
  bool ok = false;
  Volume() {
    using namespace pellmoor;
    const std::string image = MakeImage();
    if (image.empty() || OpenImageReader(image, &reader)) return;
    uint8_t boot[512];
    uint32_t got = 0;
    if (ReadSectors(1, reader, boot, 0, 512, &got) || ParseFatBootParams({boot, 512}, &params))
      return;
    fat.Load(&reader, params.reservedSectors, params);
    ok = true;
  }
  ~Volume() { pellmoor::CloseReader(&reader.handle); }
};

void BM_FatAllocationBitmap(benchmark::State& state) {
  Volume v;
  if (!v.ok) return state.SkipWithError("mkfs.vfat or mtools missing");
  pellmoor::FatAllocationBitmap bitmap;
  for (auto _ : state) bitmap.Build(v.fat, v.params);
  state.SetItemsProcessed(state.iterations() * v.params.clusterCount);
  state.counters["clusters"] = v.params.clusterCount;
}
BENCHMARK(BM_FatAllocationBitmap)->Unit(benchmark::kMillisecond);

void BM_FatChainWalk(benchmark::State& state) {
  Volume v;
  if (!v.ok) return state.SkipWithError("mkfs.vfat or mtools missing");
  int64_t links = 0;
  for (auto _ : state) {
    uint32_t cluster = 3;  // the big file's first cluster, after the root
    for (;;) {
      const auto link = v.fat.Link(cluster);
      ++links;
      if (link.kind != pellmoor::FatLinkKind::kNext) break;
      cluster = link.next;
    }
    benchmark::DoNotOptimize(cluster);
  }
  state.SetItemsProcessed(links);
}
BENCHMARK(BM_FatChainWalk)->Unit(benchmark::kMillisecond);

}  // namespace
