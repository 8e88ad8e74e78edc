// The deep scan's sector dispatcher over an in-memory area built from the
// input: each sector starts as a file record, a FAT folder start, a file
// header, zeros or raw bytes (chosen by the input) and is filled with input
// bytes; the area is walked in small chunks so that carved files reach past
// chunk ends, as the coordinator walks it.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "deep_fuzz_support.h"
#include "memory_device.h"
#include "platform/os_error.h"
#include "recovery/sector_dispatcher.h"

using namespace pellmoor;

namespace {

constexpr uint32_t kMaxSectors = 64;
constexpr uint32_t kChunkSectors = 16;

struct Sink final : DeepSectorSink {
  CFileTypeRecovery* carver = nullptr;
  SectorReader reader;
  uint32_t sectorSize = 512;
  uint64_t found = 0;
  uint64_t touched = 0;
  void OnFileRecord(const uint8_t* record, uint32_t bytes, uint64_t) override {
    touched += record[bytes - 1];  // the whole record must be readable
  }
  void OnFolderStart(const uint8_t* sector, uint64_t) override { touched += sector[sectorSize - 1]; }
  void OnFolderSector(const uint8_t* sector, uint64_t) override { touched += sector[sectorSize - 1]; }
  int Carve(const uint8_t* sector, uint32_t length, uint64_t number, uint64_t* consumed) override {
    return carver->CarveAt(sectorSize, sector, length, number, 0, reader.totalSectors, -1, reader,
                           consumed, &found);
  }
};

// Writes a likely sector start; returns the bytes written.
uint32_t Template(uint8_t kind, uint8_t* s, uint32_t sectorSize, uint8_t salt) {
  const uint32_t record = sectorSize <= 512 ? 2 * sectorSize : sectorSize;
  switch (kind % 10) {
    case 0: {  // an NTFS file record header
      std::memcpy(s, "FILE", 4);
      s[22] = salt & 3;
      const uint32_t used = record - salt;
      std::memcpy(s + 24, &used, 4);
      std::memcpy(s + 28, &record, 4);
      s[48] = s[510] = salt;
      s[49] = s[511] = 0;
      s[20] = 56;  // first attribute
      return 56;
    }
    case 1: {  // a FAT folder start: "." and ".."
      std::memset(s, ' ', 64);
      s[0] = '.';
      s[32] = s[33] = '.';
      s[11] = s[43] = 0x10;
      s[26] = salt;
      return 64;
    }
    case 2: { static const uint8_t h[] = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F'}; std::memcpy(s, h, sizeof h); return sizeof h; }
    case 3: { static const uint8_t h[] = {0x89, 'P', 'N', 'G', 13, 10, 26, 10}; std::memcpy(s, h, sizeof h); return sizeof h; }
    case 4: std::memset(s, 0, sectorSize); return sectorSize;
    case 5: std::memcpy(s, "%PDF-", 5); return 5;
    case 6: std::memcpy(s, "RIFF\x10\x00\x00\x00WAVEfmt ", 16); s[4] = salt; return 16;
    case 7: std::memcpy(s, "PK\x03\x04", 4); return 4;
    case 8: std::memcpy(s, "GIF89a", 6); return 6;
    default: return 0;  // raw input bytes
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::FuzzCarver carver;
  static fuzz::MemoryDevice device;
  if (size < 2) return 0;
  const uint32_t sectorSize = (data[0] & 1) ? 4096 : 512;
  const bool truncated = data[0] & 2;
  ++data;
  --size;

  std::vector<uint8_t> area;
  while (size > 0 && area.size() / sectorSize < kMaxSectors) {
    std::vector<uint8_t> sector(sectorSize, 0);
    const uint8_t kind = data[0];
    const uint8_t salt = size > 1 ? data[1] : 0;
    const std::size_t header = size > 1 ? 2 : 1;
    data += header;
    size -= header;
    const uint32_t fixed = Template(kind, sector.data(), sectorSize, salt);
    const std::size_t fill = std::min<std::size_t>(size, std::min<uint32_t>(sectorSize - fixed, 64 + salt));
    std::memcpy(sector.data() + fixed, data, fill);
    data += fill;
    size -= fill;
    area.insert(area.end(), sector.begin(), sector.end());
  }
  // A truncated area ends inside its last sector: reads there come back short.
  const std::size_t areaBytes = truncated && area.size() > 100 ? area.size() - 100 : area.size();

  carver.Engine().BeginCarvingRun();
  Sink sink;
  sink.carver = &carver.Engine();
  sink.reader = device.Load(area.data(), areaBytes, sectorSize);
  sink.sectorSize = sectorSize;
  const uint64_t sectors = area.size() / sectorSize;
  for (uint64_t at = 0; at < sectors;) {
    const uint32_t chunk = static_cast<uint32_t>(std::min<uint64_t>(kChunkSectors, sectors - at));
    const ChunkOutcome outcome =
        DispatchChunk(area.data() + at * sectorSize, chunk, sectorSize, at, sink.reader, sink);
    if (outcome.status == kStatusCancelled) break;
    at += chunk + outcome.overrun;
  }
  return 0;
}
