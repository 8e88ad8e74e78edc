/*
 * Measures a file that starts at the source's start sector by reading the sectors after it, chunk
 * by chunk, into the source's work buffer. After each read, SizeScan reports progress, lets a
 * boundary finder mark where another file starts, and shows the chunk to an optional trailer rule
 * that may end the scan with its own size. Otherwise the scan stops at the budget, the source's
 * end, a failed or empty read, a nonzero callback result or a boundary, and the rule's Finish
 * settles the size. HasZeroTail and FileStartBytes serve the size rules.
 */
#include "signatures/size_scan.h"

#include <algorithm>

#include "signatures/signature_catalogue.h"

namespace pellmoor::catalogue {

namespace {

int ReportProgress(CarveSource& source, uint64_t sectorsScanned) {
  const CarvingSession& session = source.session;
  if (!session.progress) return source.lastCallbackResult = 0;
  const uint64_t done = source.progressBase + sectorsScanned;
  // An unknown total (0) would divide by zero; report the floor instead.
  const uint64_t percent = source.progressTotal ? done * 100 / source.progressTotal + 10 : 10;
  // The percent is offset by 10 and clamped to int range: 50 of 200 sectors done gives
  // 50*100/200+10 = 35.
  source.lastCallbackResult = session.progress(
      session.callbackContext, static_cast<int>(std::min<uint64_t>(percent, 0x7FFFFFFF)),
      session.progressScale, source.secondsLeft, done, source.progressTotal, source.filesFound);
  return source.lastCallbackResult;
}

}  // namespace

uint64_t SizeScanToMax(CarveSource& source, const uint8_t*, uint32_t) {
  return SizeScan(source, source.maxSize);
}

const uint8_t* FileStartBytes(CarveSource& source, const uint8_t* b, uint32_t n, uint64_t needed,
                              uint32_t* length) {
  *length = n;
  // Otherwise up to one work buffer of sectors is read from the start sector itself.
  if (needed <= n) return b;
  const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(
      kCarvingWorkBufferBytes / source.sectorSize, source.SectorsLeftFrom(source.startSector)));
  uint32_t got = 0;
  // No sector left, a read error or an empty read gives null, with *length left at n.
  if (count == 0 ||
      source.Read(source.startSector, count, source.WorkBuffer(), kCarvingWorkBufferBytes, &got) ||
      got == 0)
    return nullptr;
  *length = got;
  return source.WorkBuffer();
}

bool HasZeroTail(const uint8_t* data, uint32_t bytes, uint32_t end, uint32_t sectorSize) {
  if (sectorSize == 0 || end % sectorSize == 0) return true;
  // The check stops at the sector's end or at bytes: with 512-byte sectors and end 700, bytes 700
  // to 1023 must be zero.
  const uint32_t sectorEnd = std::min<uint64_t>(bytes, (end / sectorSize + 1) * uint64_t{sectorSize});
  for (uint32_t i = end; i < sectorEnd; ++i)
    if (data[i] != 0) return false;
  return true;
}

uint64_t SizeScan(CarveSource& source, uint64_t budget, TrailerRule* rule, bool mpegBoundaries) {
  const uint32_t sectorSize = source.sectorSize;
  uint8_t* const work = source.WorkBuffer();
  // The start sector counts toward the size already, so sizes and chunk offsets start one sector
  // in.
  uint64_t size = sectorSize;
  uint64_t bytesBeforeChunk = sectorSize;
  // Whole sectors only: a budget of 1000 with 512-byte sectors scans one sector.
  uint64_t remaining = budget / sectorSize;
  uint64_t readPosition = source.startSector + 1;
  uint64_t sectorsScanned = 0;
  const uint32_t sectorsPerChunk = kCarvingWorkBufferBytes / sectorSize;

  while (remaining > 0) {
    // A file near the end of the source still gets its last, shorter chunk.
    const uint32_t want = static_cast<uint32_t>(
        std::min<uint64_t>({sectorsPerChunk, remaining, source.SectorsLeftFrom(readPosition)}));
    if (want == 0) break;
    uint32_t sectorsRead = 0;
    if (ReadSectors(want, source.reader, work, readPosition, sectorSize, &sectorsRead) ||
        sectorsRead == 0)
      break;
    sectorsScanned += sectorsRead;
    if (ReportProgress(source, sectorsScanned) != 0) break;

    const uint32_t bytes = sectorsRead * sectorSize;
    const uint64_t sizeBefore = size;
    // On a boundary the finder advances size to that file's start, so size minus sizeBefore is the
    // byte count before it.
    const bool boundary = mpegBoundaries ? FindNextFileStartMpeg(source, bytes, work, &size)
                                         : FindNextFileStart(source, bytes, work, &size);
    if (rule) {
      const ChunkView view{work,
                           bytes,
                           bytesBeforeChunk,
                           boundary,
                           boundary ? static_cast<uint32_t>(size - sizeBefore) : bytes,
                           sectorSize};
      uint64_t endSize = 0;
      if (rule->OnChunk(view, &endSize)) return endSize;
    }
    // Leaving here skips adding the chunk, so size stays at the boundary.
    if (boundary) break;
    size += bytes;
    bytesBeforeChunk += bytes;
    readPosition += sectorsRead;
    remaining -= sectorsRead;
  }
  return rule ? rule->Finish(size) : size;
}

}  // namespace pellmoor::catalogue
