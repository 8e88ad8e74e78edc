// Throughput of the catalogue's per-sector work: the detector walk that
// decides, for every sector a size rule scans, whether another file or a
// file-system structure begins there, and the identification of every sector
// that a deep scan hands to the carver. Sizes of matching files for contrast,
// among them the structure walks of JPEG, MP3 and MP4.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "signatures/carve_source.h"
#include "signatures/signature_catalogue.h"

namespace {

using namespace pellmoor;

constexpr uint32_t kSector = 512;
constexpr uint32_t kChunk = 65536;

std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> b(n);
  for (auto& x : b) x = static_cast<uint8_t>(rng());
  return b;
}

// One chunk through the boundary walk; none of its sectors begins a file.
void WalkChunk(benchmark::State& state, const std::vector<uint8_t>& chunk) {
  CarvingSession session;
  session.tsFlag = false;
  CarveSource source(session, SectorReader{}, kSector, 0);
  for (auto _ : state) {
    source.currentSector = 0;
    uint64_t size = 0;
    const int found = FindNextFileStart(source, kChunk, chunk.data(), &size);
    benchmark::DoNotOptimize(found);
    if (found) state.SkipWithError("unexpected boundary");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kChunk);
}

void BM_NoMatchRandomSectors(benchmark::State& state) { WalkChunk(state, RandomBytes(kChunk, 7)); }
BENCHMARK(BM_NoMatchRandomSectors);

void BM_NoMatchZeroSectors(benchmark::State& state) {
  WalkChunk(state, std::vector<uint8_t>(kChunk, 0));
}
BENCHMARK(BM_NoMatchZeroSectors);

// Text-like data: many sectors start with printable bytes.
void BM_NoMatchTextSectors(benchmark::State& state) {
  std::vector<uint8_t> chunk(kChunk);
  const std::string line = "The quick brown fox jumps over the lazy dog 0123456789.\n";
  for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<uint8_t>(line[i % line.size()]);
  WalkChunk(state, chunk);
}
BENCHMARK(BM_NoMatchTextSectors);

// The deep scan's question for every sector it hands to the carver: does a
// file start here? Asked sector by sector of chunks where none does.
void IdentifyEverySector(benchmark::State& state, const std::vector<uint8_t>& chunk) {
  SectorReader reader;
  CarvingSession session;
  for (auto _ : state) {
    for (uint32_t at = 0; at < kChunk; at += kSector) {
      CarvedFile out;
      const int status = IdentifyAndSize(session, kSector, reader, chunk.data() + at, kSector,
                                         at / kSector, 0, 1, -1, 0, &out);
      benchmark::DoNotOptimize(status);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kChunk);
}

void BM_IdentifyRandomSectors(benchmark::State& state) {
  IdentifyEverySector(state, RandomBytes(kChunk, 7));
}
BENCHMARK(BM_IdentifyRandomSectors);

void BM_IdentifyZeroSectors(benchmark::State& state) {
  IdentifyEverySector(state, std::vector<uint8_t>(kChunk, 0));
}
BENCHMARK(BM_IdentifyZeroSectors);

// Trailer searches of the size rules, once per chunk they scan: the JPEG end
// (2 bytes), the ID3v1 tag (3), the PNG end (8) and the MP4 marker (26), in
// data that does not hold them: random bytes (second argument 0), and erased
// flash, all FF (1), where every byte begins the JPEG end.
const std::vector<std::vector<uint8_t>> kTrailers = {
    {0xFF, 0xD9},
    {'T', 'A', 'G'},
    {'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82},
    {'f', 'r', 'e', 'e', 'I', 's', 'o', 'M', 'e', 'd', 'i', 'a', ' ', 'F', 'i', 'l', 'e', ' ', 'P',
     'r', 'o', 'd', 'u', 'c', 'e', 'd'}};

template <const uint8_t* (*Find)(uint32_t, const uint8_t*, const uint8_t*, uint32_t)>
void BM_TrailerSearch(benchmark::State& state) {
  const std::vector<uint8_t>& trailer = kTrailers[static_cast<size_t>(state.range(0))];
  std::vector<uint8_t> chunk =
      state.range(1) == 0 ? RandomBytes(kChunk, 5) : std::vector<uint8_t>(kChunk, 0xFF);
  // Take out chance occurrences so that every search runs the whole chunk.
  while (const uint8_t* hit = FindForward(kChunk, chunk.data(), trailer.data(),
                                          static_cast<uint32_t>(trailer.size())))
    chunk[static_cast<size_t>(hit - chunk.data())] ^= 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        Find(kChunk, chunk.data(), trailer.data(), static_cast<uint32_t>(trailer.size())));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kChunk);
}
BENCHMARK_TEMPLATE(BM_TrailerSearch, FindForward)->ArgsProduct({{0, 1, 2, 3}, {0}})->Args({0, 1});
BENCHMARK_TEMPLATE(BM_TrailerSearch, FindBackward)->ArgsProduct({{0, 1, 2, 3}, {0}})->Args({0, 1});

// Identification plus sizing of the file at the start of an image file,
// whose size rule must answer expectedSize; bytes per second of that file.
void IdentifyAndSizeInImage(benchmark::State& state, const std::vector<uint8_t>& image,
                            uint64_t expectedSize) {
  char path[] = "/tmp/pellmoor-bench-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0 || write(fd, image.data(), image.size()) != static_cast<ssize_t>(image.size())) {
    state.SkipWithError("cannot write the image");
    return;
  }
  close(fd);
  SectorReader reader;
  if (OpenImageReader(path, &reader) != 0) {
    state.SkipWithError("cannot open the image");
    return;
  }
  CarvingSession session;
  for (auto _ : state) {
    CarvedFile out;
    IdentifyAndSize(session, kSector, reader, image.data(), kSector, 0, 0, reader.totalSectors, -1,
                    0, &out);
    if (out.size != expectedSize) state.SkipWithError("wrong size");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * expectedSize));
  CloseReader(&reader.handle);
  unlink(path);
}

// A PNG of 512 KiB: the size rule reads and walks every sector until the trailer.
void BM_IdentifyAndSizePng(benchmark::State& state) {
  std::vector<uint8_t> image = RandomBytes(1 << 20, 11);
  const uint8_t png[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::copy(std::begin(png), std::end(png), image.begin());
  const size_t end = 512 * 1024;
  const uint8_t iend[] = {'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
  std::copy(std::begin(iend), std::end(iend), image.begin() + end - 8);
  std::fill(image.begin() + end, image.end(), 0);
  IdentifyAndSizeInImage(state, image, end);
}
BENCHMARK(BM_IdentifyAndSizePng);

// Real files sized by their structure walks (JPEG markers and entropy data,
// MP3 frames, MP4 boxes), with random data after them.
const char* const kWalkedSamples[] = {"pic2/IMG_20200124_231153.jpg", "audio1/debian.mp3",
                                      "movie2/movie-hello.mp4"};

void BM_IdentifyAndSizeWalked(benchmark::State& state) {
  const std::string path = std::string("/usr/share/forensics-samples/original-files/") +
                           kWalkedSamples[state.range(0)];
  std::vector<uint8_t> image;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    uint8_t buffer[65536];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
      image.insert(image.end(), buffer, buffer + got);
    std::fclose(f);
  }
  if (image.empty()) {
    state.SkipWithError("sample missing (forensics-samples-files)");
    return;
  }
  state.SetLabel(kWalkedSamples[state.range(0)]);
  const uint64_t size = image.size();
  const std::vector<uint8_t> tail = RandomBytes(1 << 20, 13);
  image.insert(image.end(), tail.begin(), tail.end());
  IdentifyAndSizeInImage(state, image, size);
}
BENCHMARK(BM_IdentifyAndSizeWalked)->DenseRange(0, 2);

}  // namespace
