// CarveAt with every size rule over short and truncated areas: the input is
// the area, cut at a length of its choosing, with the start sector, sector
// size and stream flags taken from its first bytes. The carved record must
// stay within its sector budget and never make the caller stand still.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "deep_fuzz_support.h"
#include "memory_device.h"
#include "platform/os_error.h"

using namespace pellmoor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::FuzzCarver carver;
  static fuzz::MemoryDevice device;
  if (size < 4) return 0;
  const uint8_t control = data[0];
  const uint32_t sectorSize = (control & 1) ? 4096 : 512;
  const uint64_t startSector = (control >> 1) & 3;
  const std::size_t cut = static_cast<std::size_t>(data[1]) << 4 | data[2];  // how much is left out
  data += 3;
  size -= 3;

  carver.Engine().BeginCarvingRun();
  CarvingSession& session = carver.Engine().carvingSession();
  session.tsFlag = control & 0x10;
  session.mtsFlag = control & 0x20;

  const std::size_t areaBytes = cut < size ? size - cut : 0;
  const SectorReader reader = device.Load(data, areaBytes, sectorSize);
  const uint64_t offset = startSector * sectorSize;
  if (offset >= size) return 0;
  // The first sector as the caller holds it: possibly shorter than a sector.
  const std::size_t length = std::min<std::size_t>(size - offset, sectorSize);
  std::vector<uint8_t> first(data + offset, data + offset + length);

  CFileTypeRecovery& engine = carver.Engine();
  uint64_t consumed = 1, found = 0;
  const int status = engine.CarveAt(sectorSize, first.data(), static_cast<uint32_t>(first.size()),
                                    startSector, 0, reader.totalSectors, -1, reader, &consumed, &found);
  if (consumed == 0) std::abort();
  if (status == kErrorSuccess && found != 1) std::abort();
  return 0;
}
