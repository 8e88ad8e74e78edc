#include "signatures/size_scan.h"

#include <algorithm>

#include "signatures/carving_context.h"
#include "signatures/signature_catalogue.h"

namespace pellmoor::catalogue {

namespace {

int ReportProgress(uint64_t sectorsScanned) {
  CarvingContext& ctx = GetCarvingContext();
  if (!ctx.progress) return ctx.lastCallbackResult = 0;
  const uint64_t done = ctx.progressBase + sectorsScanned;
  // An unknown total (0) would divide by zero; report the floor instead.
  const uint64_t percent = ctx.progressTotal ? done * 100 / ctx.progressTotal + 10 : 10;
  ctx.lastCallbackResult =
      ctx.progress(ctx.callbackContext, static_cast<int>(std::min<uint64_t>(percent, 0x7FFFFFFF)),
                   ctx.progressScale, ctx.secondsLeft, done, ctx.progressTotal, ctx.filesFound);
  return ctx.lastCallbackResult;
}

}  // namespace

bool HasZeroTail(const uint8_t* data, uint32_t bytes, uint32_t end, uint32_t sectorSize) {
  if (sectorSize == 0 || end % sectorSize == 0) return true;
  const uint32_t sectorEnd = std::min<uint64_t>(bytes, (end / sectorSize + 1) * uint64_t{sectorSize});
  for (uint32_t i = end; i < sectorEnd; ++i)
    if (data[i] != 0) return false;
  return true;
}

uint64_t SizeScan(uint64_t budget, TrailerRule* rule, bool mpegBoundaries) {
  CarvingContext& ctx = GetCarvingContext();
  const uint32_t sectorSize = ctx.sectorSize;
  uint64_t size = sectorSize;
  uint64_t bytesBeforeChunk = sectorSize;
  uint64_t remaining = budget / sectorSize;
  uint64_t readPosition = ctx.startSector + 1;
  uint64_t sectorsScanned = 0;
  const uint32_t sectorsPerChunk = kCarvingWorkBufferBytes / sectorSize;

  while (remaining > 0) {
    // A file near the end of the source still gets its last, shorter chunk.
    const uint32_t want = static_cast<uint32_t>(
        std::min<uint64_t>({sectorsPerChunk, remaining, SectorsLeftFrom(readPosition)}));
    if (want == 0) break;
    uint32_t sectorsRead = 0;
    if (ReadSectors(want, ctx.reader, ctx.workBuffer, readPosition, sectorSize, &sectorsRead) ||
        sectorsRead == 0)
      break;
    sectorsScanned += sectorsRead;
    if (ReportProgress(sectorsScanned) != 0) break;

    const uint32_t bytes = sectorsRead * sectorSize;
    const uint64_t sizeBefore = size;
    const bool boundary = mpegBoundaries ? FindNextFileStartMpeg(bytes, ctx.workBuffer, &size)
                                         : FindNextFileStart(bytes, ctx.workBuffer, &size);
    if (rule) {
      const ChunkView view{ctx.workBuffer,
                           bytes,
                           bytesBeforeChunk,
                           boundary,
                           boundary ? static_cast<uint32_t>(size - sizeBefore) : bytes,
                           sectorSize};
      uint64_t endSize = 0;
      if (rule->OnChunk(view, &endSize)) return endSize;
    }
    if (boundary) break;
    size += bytes;
    bytesBeforeChunk += bytes;
    readPosition += sectorsRead;
    remaining -= sectorsRead;
  }
  return rule ? rule->Finish(size) : size;
}

}  // namespace pellmoor::catalogue
