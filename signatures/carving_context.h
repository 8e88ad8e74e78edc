#pragma once
// The process-wide working state of the signature catalogue. Detectors and
// size rules read it; IdentifyAndSize and MatchesExtension fill it before they
// call into the rows. Unlocked: one identification or size rule at a time.

#include <cstdint>
#include <vector>

#include "engine/recovery_engine.h"
#include "storage/sector_reader.h"

namespace pellmoor {

inline constexpr uint32_t kCarvingWorkBufferBytes = 65536;

// Sectors [first, last] of a carved transport stream.
struct TsRange {
  uint64_t first = 0;
  uint64_t last = 0;
};
using TsRangeList = std::vector<TsRange>;

struct CarvingContext {
  uint32_t sectorSize = 512;
  SectorReader reader;  // a copy: handle and sector count of the open source
  uint64_t startSector = 0;    // where the candidate file begins
  uint64_t currentSector = 0;  // the sector being examined; detectors read relative to it

  uint64_t progressBase = 0;   // sectors
  uint64_t progressTotal = 0;  // sectors
  uint64_t filesFound = 0;
  int32_t secondsLeft = -1;

  ScanProgressCallback progress = nullptr;
  MessageCallback message = nullptr;
  void* callbackContext = nullptr;
  int progressScale = 100;
  int32_t lastCallbackResult = 0;

  // Sizing reads land here, 64 KiB at most per request. The buffer lives as
  // long as the process, so it exists whenever sizing runs, whichever engines
  // come and go; engines need neither allocate nor release it.
  uint8_t* workBuffer = nullptr;

  // Set by a size rule whose walk found the file's structure broken.
  bool structureBroken = false;

  bool tsFlag = true;    // the last identified file was a transport stream
  bool mtsFlag = false;  // the last identified file was an M2TS stream
  TsRangeList tsRanges;  // streams carved since the current deep scan began
};

// The one context of the process.
CarvingContext& GetCarvingContext();

// Scratch space of the detectors that read the device. Separate from the work
// buffer: detectors also run from FindNextFileStart over a chunk that sits in
// the work buffer. Large enough for four of the largest sectors plus a carry.
inline constexpr uint32_t kDetectorScratchBytes = 4 * 65536 + 64;
uint8_t* DetectorScratch();

// Reads count sectors at sector through the context's reader; *bytesRead gets
// the whole sectors that arrived, in bytes. Refuses reads that would not fit
// a buffer of capacity bytes. Returns the read status.
int ReadContextSectors(uint64_t sector, uint32_t count, uint8_t* buffer, uint32_t capacity,
                       uint32_t* bytesRead);

// Sectors of the source from sector to its end (0 when sector lies beyond it).
uint64_t SectorsLeftFrom(uint64_t sector);

}  // namespace pellmoor
