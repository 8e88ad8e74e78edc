#include "carving/jpeg_seam_search.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "carving/jpeg_seam_decode.h"

namespace pellmoor {

namespace {

constexpr uint32_t kCommonCardCluster = 4096;
constexpr uint8_t kMarkerPrefix = 0xFF;
constexpr uint8_t kStartOfImage = 0xD8;
constexpr uint8_t kEndOfImage = 0xD9;

// The grids a seam may lie on, coarsest first: a known cluster size, else
// the smallest common card cluster, then single sectors.
std::vector<uint32_t> SeamGrids(const JpegSeamArea& area) {
  const uint32_t ss = area.sectorSize;
  if (area.clusterBytes >= ss && area.clusterBytes % ss == 0) return {area.clusterBytes};
  std::vector<uint32_t> grids;
  if (kCommonCardCluster > ss && kCommonCardCluster % ss == 0) grids.push_back(kCommonCardCluster);
  grids.push_back(ss);
  return grids;
}

// How much of a candidate is looked at before it is decoded: enough that
// other data (a clip's, a deleted file's) almost surely shows a marker
// entropy data cannot hold, while one read stays small.
constexpr uint32_t kEntropyProbeBytes = 4096;

// How far back from a break blank space is followed, in grid steps.
constexpr uint64_t kMaxBlankRunSteps = 1024;

// Whether a byte after 0xFF may appear in a photo's entropy data or between
// its scans: a stuffed zero, a restart, fill, or the markers a later scan
// begins with. Anything else is another file's data.
bool MarkerMayFollowEntropyData(uint8_t code) {
  return code == 0x00 || (code >= 0xD0 && code <= 0xD7) || code == kMarkerPrefix ||
         code == 0xC4 || code == 0xDA || code == 0xDB || code == 0xDD;
}

// Bytes that cannot go on a photo's entropy data: one byte repeated over the
// first sector (unwritten or wiped space), or before any EOI a marker that
// entropy data does not hold, such as another file's SOI (past the EOI, the
// rest of the cluster is whatever was there before).
bool IsBlank(const uint8_t* bytes, uint32_t count) {
  return std::all_of(bytes, bytes + count, [&](uint8_t b) { return b == bytes[0]; });
}

bool CannotContinue(const uint8_t* bytes, uint32_t count, uint32_t sectorSize) {
  if (IsBlank(bytes, std::min(count, sectorSize))) return true;
  for (uint32_t i = 0; i + 1 < count; ++i) {
    if (bytes[i] != kMarkerPrefix) continue;
    if (bytes[i + 1] == kEndOfImage) return false;
    if (!MarkerMayFollowEntropyData(bytes[i + 1])) return true;
  }
  return false;
}

bool BeginsJpeg(const uint8_t* sector, uint32_t bytes) {
  return bytes >= 3 && sector[0] == kMarkerPrefix && sector[1] == kStartOfImage &&
         sector[2] == kMarkerPrefix;
}

class SeamSearch {
 public:
  SeamSearch(const SectorReader& reader, const JpegSeamArea& area, uint64_t startSector)
      : reader_(reader), area_(area), startSector_(startSector) {}

  // Continuations of a seam (bytes from the file start) on a grid, looked
  // for from the seam on, and when none is there and the seam may be where a
  // card's written clusters ended, from the area's start up to the photo: a
  // card's allocation wraps round from its end to its first free cluster.
  // Each way has its own decodes.
  bool TrySeam(uint64_t seam, uint32_t grid, bool mayWrap, JpegTwoPieces* out) {
    const uint64_t step = grid / area_.sectorSize;
    const uint64_t seamSector = startSector_ + seam / area_.sectorSize;
    int forwardDecodes = kMaxSeamDecodes;
    if (TryCandidates(seam, step, seamSector, reader_.totalSectors, &forwardDecodes, out)) return true;
    if (!mayWrap) return false;
    // Sector 0 holds the boot sector, and a carved record cannot place a piece there.
    const uint64_t firstOnGrid = startSector_ % step == 0 ? step : startSector_ % step;
    int wrappedDecodes = kMaxSeamDecodes;
    return TryCandidates(seam, step, firstOnGrid, startSector_, &wrappedDecodes, out);
  }

 private:
  // Candidates on a grid from one sector up to (not with) another. The seam
  // itself and every grid start that begins a JPEG which decodes clean in
  // one piece are skipped with all the clusters that JPEG covers: they are
  // another photo, not this one's continuation.
  bool TryCandidates(uint64_t seam, uint64_t step, uint64_t from, uint64_t to, int* decodesLeft,
                     JpegTwoPieces* out) {
    const uint32_t ss = area_.sectorSize;
    const uint64_t grid = step * ss;
    const uint64_t seamSector = startSector_ + seam / ss;
    int skipsLeft = kMaxSeamDecodes;
    for (uint64_t k = 0; k <= kMaxSeamReachSteps && *decodesLeft > 0; ++k) {
      const uint64_t candidate = from + k * step;
      if (candidate >= to || candidate >= reader_.totalSectors) break;
      const bool atSeam = candidate == seamSector;
      if (!atSeam && area_.isFree && !area_.isFree(candidate)) continue;
      const uint32_t probeSectors = static_cast<uint32_t>(std::min<uint64_t>(
          std::max<uint64_t>(1, std::min<uint64_t>(grid, kEntropyProbeBytes) / ss),
          reader_.totalSectors - candidate));
      probe_.resize(static_cast<size_t>(probeSectors) * ss);
      uint32_t got = 0;
      ReadSectors(probeSectors, reader_, probe_.data(), candidate, ss, &got);
      if (got == 0) continue;
      if (BeginsJpeg(probe_.data(), ss)) {
        if (const uint64_t end = WholeJpegEnd(candidate, &skipsLeft)) {
          k += (end + grid - 1) / grid - 1;
          continue;
        }
      }
      if (atSeam || CannotContinue(probe_.data(), got * ss, ss)) continue;
      if (area_.beginsFile && area_.beginsFile(candidate, probe_.data())) continue;
      --*decodesLeft;
      const CarvedRuns runs{startSector_, seam / ss, candidate};
      const JpegDecodeOutcome joined = Decode(runs);
      if (joined.verdict == JpegDecodeVerdict::kClean && joined.end > seam) {
        out->runs = runs;
        out->size = joined.end;
        return true;
      }
    }
    return false;
  }

  // The size of the JPEG that starts at a sector when it decodes whole in one
  // piece, else 0; each is decoded once for all seams.
  uint64_t WholeJpegEnd(uint64_t sector, int* decodesLeft) {
    const auto known = wholeJpegEnds_.find(sector);
    if (known != wholeJpegEnds_.end()) return known->second;
    if (*decodesLeft <= 0) return 0;
    --*decodesLeft;
    const JpegDecodeOutcome other = Decode(CarvedRuns{sector, 0, 0});
    const uint64_t end = other.verdict == JpegDecodeVerdict::kClean ? other.end : 0;
    wholeJpegEnds_.emplace(sector, end);
    return end;
  }

  JpegDecodeOutcome Decode(const CarvedRuns& runs) const {
    CarvedRunBytes bytes(reader_, area_.sectorSize, runs);
    return DecodeJpegStream(
        [&](uint64_t offset, uint8_t* to, uint32_t count) { return bytes.Read(offset, to, count); },
        kMaxJoinedJpegBytes);
  }

  const SectorReader& reader_;
  const JpegSeamArea& area_;
  uint64_t startSector_;
  std::vector<uint8_t> probe_;
  std::unordered_map<uint64_t, uint64_t> wholeJpegEnds_;
};


// Seams near the break on a grid, nearest first: the decoder stumbles a few
// bytes either side of the foreign data's start, rarely a cluster past it.
std::vector<uint64_t> SeamsNear(uint64_t brokeAt, uint32_t grid) {
  const uint64_t below = brokeAt / grid * grid;
  std::vector<uint64_t> seams;
  if (below != brokeAt) seams.push_back(below + grid);
  if (below >= grid) seams.push_back(below);
  if (below >= 2ull * grid) seams.push_back(below - grid);
  std::stable_sort(seams.begin(), seams.end(), [&](uint64_t a, uint64_t b) {
    return (a > brokeAt ? a - brokeAt : brokeAt - a) < (b > brokeAt ? b - brokeAt : brokeAt - b);
  });
  return seams;
}

// Where blank space that runs up to the break begins, on a grid (0: the data
// just before the break is not blank). The decoder reads through zeros as
// valid codes, so a photo whose first piece ends where a card's written
// clusters end (its allocation went on at the card's start) breaks only at
// the area's end, clusters past its seam.
uint64_t BlankRunStart(const SectorReader& reader, const JpegSeamArea& area, uint64_t startSector,
                       uint64_t brokeAt, uint32_t grid) {
  const uint32_t ss = area.sectorSize;
  std::vector<uint8_t> sector(ss);
  uint64_t blankFrom = 0;
  if (brokeAt == 0) return 0;
  uint64_t offset = (brokeAt - 1) / grid * grid;
  for (uint64_t steps = 0; offset > 0 && steps < kMaxBlankRunSteps; ++steps, offset -= grid) {
    uint32_t got = 0;
    ReadSectors(1, reader, sector.data(), startSector + offset / ss, ss, &got);
    if (got != 1 || !IsBlank(sector.data(), ss)) break;
    blankFrom = offset;
  }
  return blankFrom;
}

}  // namespace

bool FindJpegContinuation(const SectorReader& reader, const JpegSeamArea& area,
                          uint64_t startSector, uint64_t brokeAt, JpegTwoPieces* out) {
  if (!out || area.sectorSize == 0) return false;
  SeamSearch search(reader, area, startSector);
  for (const uint32_t grid : SeamGrids(area)) {
    std::vector<uint64_t> seams = SeamsNear(brokeAt, grid);
    const uint64_t blankFrom = BlankRunStart(reader, area, startSector, brokeAt, grid);
    if (blankFrom != 0 && std::find(seams.begin(), seams.end(), blankFrom) == seams.end())
      seams.insert(seams.begin(), blankFrom);
    for (const uint64_t seam : seams) {
      if (search.TrySeam(seam, grid, seam == blankFrom, out)) return true;
    }
  }
  return false;
}

}  // namespace pellmoor
