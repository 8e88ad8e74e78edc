// Throughput of the deep scan's sector dispatcher over one 64 KiB chunk, the
// CPU side of a deep scan: a chunk of random bytes (most of a used disk), a
// chunk of zeros, and a chunk dense with file headers (every sector a
// picture or sound that is carved and sized). Arg 0 runs every detector on
// every sector; arg 1 lets the leading-byte filter pass over sectors first.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "carving/file_type_recovery.h"
#include "platform/codepage.h"
#include "recovery/sector_dispatcher.h"
#include "signatures/signature_catalogue.h"

namespace {

using namespace pellmoor;

constexpr uint32_t kSector = 512;
constexpr uint32_t kChunk = 65536;
constexpr uint32_t kChunkSectors = kChunk / kSector;

// The chunk, written into a memory file that the size rules read from.
class ChunkDevice {
 public:
  explicit ChunkDevice(const std::vector<uint8_t>& bytes) : bytes_(bytes) {
    fd_ = memfd_create("pellmoor-bench", MFD_CLOEXEC);
    if (fd_ < 0 || ::pwrite(fd_, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
      std::abort();
    reader_.handle = fd_;
    reader_.totalSectors = bytes.size() / kSector;
  }
  ~ChunkDevice() { ::close(fd_); }
  const SectorReader& reader() const { return reader_; }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  int fd_ = -1;
  SectorReader reader_;
};

struct CarvingSink final : DeepSectorSink {
  CFileTypeRecovery* carver;
  SectorReader reader;
  uint64_t found = 0;
  void OnFileRecord(const uint8_t*, uint32_t, uint64_t) override {}
  void OnFolderStart(const uint8_t*, uint64_t) override {}
  void OnFolderSector(const uint8_t*, uint64_t) override {}
  int Carve(const uint8_t* sector, uint32_t length, uint64_t number, uint64_t* consumed) override {
    return carver->CarveAt(kSector, sector, length, number, 0, reader.totalSectors, -1, reader,
                           consumed, &found);
  }
};

// A carving engine whose log lives in a folder of the benchmark's own.
CFileTypeRecovery& Carver() {
  static CFileTypeRecovery* carver = [] {
    static char folder[] = "/tmp/pellmoor-bench-XXXXXX";
    if (!mkdtemp(folder)) std::abort();
    ::setenv("XDG_DATA_HOME", folder, 1);
    const std::string image = std::string(folder) + "/area.img";
    FILE* f = std::fopen(image.c_str(), "wb");
    std::fputs(std::string(512, '\0').c_str(), f);
    std::fclose(f);
    auto* engine = new CFileTypeRecovery();
    engine->OpenImageForCarving(kSector, u"File_Type_bench", 0, Utf8ToUtf16(image));
    return engine;
  }();
  return *carver;
}

void DispatchOneChunk(benchmark::State& state, const ChunkDevice& device) {
  SetDetectorPrefilter(state.range(0) != 0);
  CarvingSink sink;
  sink.carver = &Carver();
  sink.reader = device.reader();
  for (auto _ : state) {
    Carver().BeginCarvingRun();
    const ChunkOutcome outcome =
        DispatchChunk(device.bytes().data(), kChunkSectors, kSector, 0, device.reader(), sink);
    benchmark::DoNotOptimize(outcome);
  }
  SetDetectorPrefilter(true);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kChunk);
  state.counters["carved/chunk"] = static_cast<double>(sink.found) / static_cast<double>(state.iterations());
}

std::vector<uint8_t> RandomBytes(std::size_t n, uint32_t seed) {
  std::mt19937_64 random(seed);
  std::vector<uint8_t> bytes(n);
  for (std::size_t i = 0; i + 8 <= n; i += 8) {
    const uint64_t v = random();
    std::memcpy(&bytes[i], &v, 8);
  }
  return bytes;
}

void BM_DispatchRandomChunk(benchmark::State& state) {
  static const ChunkDevice device(RandomBytes(kChunk, 3));
  DispatchOneChunk(state, device);
}
BENCHMARK(BM_DispatchRandomChunk)->Arg(0)->Arg(1);

void BM_DispatchZeroChunk(benchmark::State& state) {
  static const ChunkDevice device(std::vector<uint8_t>(kChunk, 0));
  DispatchOneChunk(state, device);
}
BENCHMARK(BM_DispatchZeroChunk)->Arg(0)->Arg(1);

// Every sector starts a file: small JPEGs (one sector with their end mark,
// sized by scanning) alternating with WAVE headers (sized by their header,
// so the sectors inside them are searched too).
std::vector<uint8_t> HeaderDenseChunk() {
  std::vector<uint8_t> bytes = RandomBytes(kChunk, 5);
  for (uint32_t s = 0; s < kChunkSectors; ++s) {
    uint8_t* sector = &bytes[s * kSector];
    if (s % 2 == 0) {
      static const uint8_t jpeg[] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00};
      std::memcpy(sector, jpeg, sizeof jpeg);
      sector[400] = 0xFF;
      sector[401] = 0xD9;
      std::memset(sector + 402, 0, kSector - 402);
    } else {
      std::memcpy(sector, "RIFF\x00\x04\x00\x00WAVEfmt ", 16);
    }
  }
  return bytes;
}

void BM_DispatchHeaderDenseChunk(benchmark::State& state) {
  static const ChunkDevice device(HeaderDenseChunk());
  DispatchOneChunk(state, device);
}
BENCHMARK(BM_DispatchHeaderDenseChunk)->Arg(0)->Arg(1);

}  // namespace
