#include "carving/jpeg_carve_check.h"

#include <algorithm>

#include "carving/jpeg_seam_decode.h"
#include "signatures/carve_source.h"
#include "signatures/signature_catalogue.h"

namespace pellmoor {

namespace {
// How far past a broken walk's end the decoder may read before it stumbles:
// it stops at the next marker or bad code, well within this.
constexpr uint64_t kReadPastBrokenEnd = 4ull << 20;
}  // namespace

CarvedJpeg CheckCarvedJpeg(const SectorReader& reader, const JpegSeamArea& area,
                           uint64_t startSector, uint64_t size, bool walkBroken) {
  CarvedJpeg result;
  result.size = size;
  result.damaged = walkBroken;
  result.runs.firstSector = startSector;
  if (area.sectorSize == 0) return result;
  CarvedRunBytes bytes(reader, area.sectorSize, result.runs);
  const uint64_t limit =
      walkBroken ? std::min(size + kReadPastBrokenEnd, kMaxJoinedJpegBytes) : size;
  const JpegDecodeOutcome whole = DecodeJpegStream(
      [&](uint64_t offset, uint8_t* to, uint32_t count) { return bytes.Read(offset, to, count); },
      limit);
  switch (whole.verdict) {
    case JpegDecodeVerdict::kUndecidable:
      return result;
    case JpegDecodeVerdict::kClean:
      // A walk cut short by what only looked like another file's start: the
      // data decodes whole to its EOI, which is the file's end.
      if (walkBroken) {
        result.size = whole.end;
        result.damaged = false;
      }
      return result;
    case JpegDecodeVerdict::kBroken:
      break;
  }
  result.damaged = true;
  JpegTwoPieces pieces;
  if (FindJpegContinuation(reader, area, startSector, whole.brokeAt, &pieces)) {
    result.size = pieces.size;
    result.runs = pieces.runs;
    result.damaged = false;
  }
  return result;
}

bool CatalogueSeesFileStart(CarvingSession& session, const SectorReader& reader,
                            uint32_t sectorSize, uint64_t sector, const uint8_t* bytes) {
  if (sector == 0) return false;
  CarveSource source(session, reader, sectorSize, sector);
  source.currentSector = sector - 1;  // the walk moves to the sector it examines
  uint64_t before = 0;
  return FindNextFileStart(source, sectorSize, bytes, &before) == 1;
}

}  // namespace pellmoor
