/*
 * Keeps one process-wide carving context over static buffers. Reads and remaining-sector counts go
 * through that context's reader and sector size.
 */
#include "signatures/carving_context.h"

#include "platform/os_error.h"

namespace pellmoor {

namespace {

alignas(64) uint8_t g_workBuffer[kCarvingWorkBufferBytes];
alignas(64) uint8_t g_detectorScratch[kDetectorScratchBytes];

}  // namespace

CarvingContext& GetCarvingContext() {
  // Made once, on first call. The work buffer points at the static array, and every other field
  // keeps its default.
  static CarvingContext context = [] {
    CarvingContext c;
    c.workBuffer = g_workBuffer;
    return c;
  }();
  return context;
}

uint8_t* DetectorScratch() { return g_detectorScratch; }

int ReadContextSectors(uint64_t sector, uint32_t count, uint8_t* buffer, uint32_t capacity,
                       uint32_t* bytesRead) {
  *bytesRead = 0;
  const CarvingContext& ctx = GetCarvingContext();
  // The same refusal as CarveSource::Read: a zero count, a zero sector size, or sectors that
  // overflow capacity.
  if (count == 0 || ctx.sectorSize == 0 ||
      static_cast<uint64_t>(count) * ctx.sectorSize > capacity)
    return kErrorInvalidParameter;
  uint32_t sectorsRead = 0;
  const int status = ReadSectors(count, ctx.reader, buffer, sector, ctx.sectorSize, &sectorsRead);
  *bytesRead = sectorsRead * ctx.sectorSize;
  return status;
}

uint64_t SectorsLeftFrom(uint64_t sector) {
  const CarvingContext& ctx = GetCarvingContext();
  // A sector at or past the reader's end leaves 0.
  return sector < ctx.reader.totalSectors ? ctx.reader.totalSectors - sector : 0;
}

}  // namespace pellmoor
