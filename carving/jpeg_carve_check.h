#pragma once
// The decoder's word on a carved JPEG. The marker walk sizes the file; the
// entropy-coded data is then decoded: a file whose data breaks is damaged,
// unless its continuation is found after the break (jpeg_seam_search.h), and
// then it is recovered in two pieces.

#include <cstdint>

#include "carving/jpeg_seam_search.h"
#include "signatures/carve_source.h"
#include "storage/sector_reader.h"

namespace pellmoor {

struct CarvedJpeg {
  uint64_t size = 0;
  bool damaged = false;
  CarvedRuns runs;  // runs.firstSector is the start sector; two pieces where found
};

// size and walkBroken: what the marker walk found for the JPEG at startSector.
CarvedJpeg CheckCarvedJpeg(const SectorReader& reader, const JpegSeamArea& area,
                           uint64_t startSector, uint64_t size, bool walkBroken);

// Whether another file or a file-system structure begins at a device sector
// by the catalogue's detectors (bytes: that sector, of sectorSize bytes).
bool CatalogueSeesFileStart(CarvingSession& session, const SectorReader& reader,
                            uint32_t sectorSize, uint64_t sector, const uint8_t* bytes);

}  // namespace pellmoor
