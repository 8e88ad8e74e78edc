// IdentifyAndSize over an in-memory device: an arbitrary start sector and the
// data after it, with the stream flags and sector size chosen by the input.

#include <cstdint>
#include <vector>

#include "signatures/carve_source.h"
#include "signatures/signature_catalogue.h"
#include "memory_device.h"

using namespace pellmoor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::MemoryDevice device;
  if (size < 2) return 0;
  const uint8_t control = data[0];
  static constexpr uint32_t kSectorSizes[] = {512, 512, 1024, 4096};
  const uint32_t sectorSize = kSectorSizes[(control >> 4) & 3];
  const uint64_t startSector = (control >> 2) & 3;
  data += 1;
  size -= 1;

  CarvingSession session;
  session.tsFlag = control & 1;
  session.mtsFlag = control & 2;
  if (control & 0x40) session.tsRanges.push_back({0, 2});

  const SectorReader reader = device.Load(data, size, sectorSize);
  // The start sector as its own allocation, so reading past it is caught.
  const uint64_t offset = startSector * sectorSize;
  if (offset >= size) return 0;
  const size_t length = size - offset < sectorSize ? size - offset : sectorSize;
  std::vector<uint8_t> first(data + offset, data + offset + length);

  CarvedFile out;
  IdentifyAndSize(session, sectorSize, reader, first.data(), static_cast<uint32_t>(first.size()),
                  startSector, 0, reader.totalSectors, -1, 0, &out);
  return 0;
}
