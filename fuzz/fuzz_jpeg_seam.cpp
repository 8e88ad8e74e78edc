// The decode check of a carved JPEG and the search for its continuation over
// hostile areas: the input is the area, with the cluster size, the sector
// size, the size the marker walk gave and whether it broke taken from its
// first bytes; every other cluster start counts as allocated when asked. The
// check must end, stay within the area, and give a size only within the
// bytes it can have read.

#include <cstdint>
#include <cstdlib>

#include "carving/jpeg_carve_check.h"
#include "memory_device.h"

using namespace pellmoor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::MemoryDevice device;
  if (size < 4) return 0;
  const uint8_t control = data[0];
  const uint32_t sectorSize = (control & 1) ? 4096 : 512;
  // 0 (not known), or 512 B to 64 KiB.
  const uint32_t clusterCode = (control >> 1) & 7;
  const uint32_t clusterBytes = clusterCode == 0 ? 0 : 256u << clusterCode;
  const bool walkBroken = control & 0x10;
  const bool someAllocated = control & 0x20;
  const uint64_t walkSize = (uint64_t{data[1]} << 8 | data[2]) * 64 + 1;
  data += 3;
  size -= 3;

  const SectorReader reader = device.Load(data, size, sectorSize);
  if (reader.totalSectors == 0) return 0;
  JpegSeamArea area;
  area.sectorSize = sectorSize;
  area.clusterBytes = clusterBytes;
  if (someAllocated)
    area.isFree = [&](uint64_t sector) { return sector >= reader.totalSectors || (sector / 8) % 2 == 0; };
  area.beginsFile = [](uint64_t, const uint8_t* bytes) { return bytes[0] == 0x50 && bytes[1] == 0x4B; };

  const CarvedJpeg jpeg = CheckCarvedJpeg(reader, area, 0, walkSize, walkBroken);
  const uint64_t areaBytes = reader.totalSectors * sectorSize;
  if (jpeg.runs.firstSector != 0) std::abort();
  if (jpeg.runs.TwoPieces()) {
    if (jpeg.runs.continuationSector >= reader.totalSectors) std::abort();
    if (jpeg.runs.firstSectors * sectorSize >= jpeg.size) std::abort();
    if (jpeg.size > areaBytes) std::abort();
    if (jpeg.damaged) std::abort();
  }
  return 0;
}
