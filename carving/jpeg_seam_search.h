#pragma once
// Finding where a JPEG that broke off goes on. A camera writes a photo larger
// than the free space it starts in on at the next free cluster, past clusters
// of other files; after a format only the first piece has a header. The photo
// breaks at a cluster boundary; each later cluster start that is free, holds
// data that could be entropy data and begins no other file is a candidate
// continuation, and the one whose bytes decode on from the break without a
// fault to the EOI is taken. When none past the break does and unwritten
// space follows the first piece to the break, the clusters from the area's
// start up to the photo are tried: the camera went on at the card's first
// hole after reaching its end.

#include <cstdint>
#include <functional>

#include "carving/carved_runs.h"
#include "storage/sector_reader.h"

namespace pellmoor {

struct JpegSeamArea {
  uint32_t sectorSize = 512;
  // The volume's cluster size where its boot sector tells; 0 tries the
  // common card sizes and then single sectors.
  uint32_t clusterBytes = 0;
  // Whether the file system's free-space map counts a device sector free;
  // empty when no map is known (every sector counts).
  std::function<bool(uint64_t sector)> isFree;
  // Whether another file or a file-system structure begins at a device
  // sector, whose bytes (one sector) are given.
  std::function<bool(uint64_t sector, const uint8_t* bytes)> beginsFile;
};

// Bounds that keep the search disk-limited: decodes per break, and how far
// past the break (in grid steps) candidates are looked for.
inline constexpr int kMaxSeamDecodes = 48;  // per seam tried, each way
inline constexpr uint64_t kMaxSeamReachSteps = 8192;
// The largest JPEG the search assembles.
inline constexpr uint64_t kMaxJoinedJpegBytes = 128ull << 20;

struct JpegTwoPieces {
  CarvedRuns runs;
  uint64_t size = 0;
};

// The JPEG at startSector decoded in one piece stumbled brokeAt bytes in.
// True with the two runs and the exact size when a continuation decodes clean.
bool FindJpegContinuation(const SectorReader& reader, const JpegSeamArea& area,
                          uint64_t startSector, uint64_t brokeAt, JpegTwoPieces* out);

}  // namespace pellmoor
