#pragma once
// The deep scan's sector dispatcher: every sector of a chunk goes to exactly
// one of the NTFS record rebuild, the FAT or exFAT folder rebuild or the carver.

#include <cstdint>

#include "storage/sector_reader.h"

namespace pellmoor {

// Where the dispatcher sends sectors.
class DeepSectorSink {
 public:
  // A plausible NTFS file record of recordBytes bytes (not a folder's) found at sector.
  virtual void OnFileRecord(const uint8_t* record, uint32_t recordBytes, uint64_t sector) = 0;
  // A FAT folder start ("." then "..") and another sector of FAT directory entries.
  virtual void OnFolderStart(const uint8_t* sector, uint64_t number) = 0;
  virtual void OnFolderSector(const uint8_t* sector, uint64_t number) = 0;
  // A sector of exFAT directory entries; sinks without an exFAT rebuild let it go.
  virtual void OnExfatDirectorySector(const uint8_t* sector, uint64_t number) {}
  // Carving at a sector: 0 when a file was carved (*consumed then tells the
  // sectors to move on by), another status when not; kStatusCancelled stops.
  virtual int Carve(const uint8_t* sector, uint32_t length, uint64_t number,
                    uint64_t* consumed) = 0;

 protected:
  ~DeepSectorSink() = default;
};

struct ChunkOutcome {
  int status = 0;        // 0, or kStatusCancelled from the carver
  uint64_t overrun = 0;  // sectors by which the last carved file reached past the chunk
  uint64_t sectorsDone = 0;  // on cancel: the sectors before the one being carved
};

// True when the sector starts a file record of recordBytes bytes: "FILE",
// bytes in use within the record, the allocated size equal to it, and the
// update sequence number repeated at the end of the first 512 bytes.
bool LooksLikeFileRecord(const uint8_t* sector, uint32_t sectorSize, uint32_t recordBytes);

// Dispatches the sectors of one chunk (sectors × sectorSize bytes, the first
// at absolute sector firstSector). A record that reaches past the chunk is
// read whole from the reader.
ChunkOutcome DispatchChunk(const uint8_t* chunk, uint32_t sectors, uint32_t sectorSize,
                           uint64_t firstSector, const SectorReader& reader,
                           DeepSectorSink& sink);

}  // namespace pellmoor
