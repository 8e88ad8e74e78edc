#pragma once
// What the catalogue reads a candidate file from. A CarveSource is made for
// one identification, size rule or content check and handed to the rows'
// detectors and size rules, which read the device only through it. A
// CarvingSession is what one carving run keeps from file to file: the
// progress callbacks, the transport streams carved so far and the buffers.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/recovery_engine.h"
#include "storage/sector_reader.h"

namespace pellmoor {

inline constexpr uint32_t kCarvingWorkBufferBytes = 65536;
// Scratch space of the detectors that read the device. Separate from the work
// buffer: detectors also run from FindNextFileStart over a chunk that sits in
// the work buffer. Large enough for four of the largest sectors plus a carry.
inline constexpr uint32_t kDetectorScratchBytes = 4 * 65536 + 64;

// Sectors [first, last] of a carved transport stream.
struct TsRange {
  uint64_t first = 0;
  uint64_t last = 0;
};
using TsRangeList = std::vector<TsRange>;

class CarvingSession {
 public:
  ScanProgressCallback progress = nullptr;
  void* callbackContext = nullptr;
  int progressScale = 100;

  bool tsFlag = true;    // the last identified file was a transport stream
  bool mtsFlag = false;  // the last identified file was an M2TS stream
  TsRangeList tsRanges;  // streams carved since the session began

  // Sizing reads land in the work buffer, 64 KiB at most per request. Both
  // buffers are made on first use: a content check of a picture needs neither.
  uint8_t* WorkBuffer();
  uint8_t* DetectorScratch();

 private:
  std::unique_ptr<uint8_t[]> work_;
  std::unique_ptr<uint8_t[]> scratch_;
};

class CarveSource {
 public:
  CarveSource(CarvingSession& session, const SectorReader& reader, uint32_t sectorSize,
              uint64_t startSector, uint64_t maxSize = 0)
      : session(session),
        reader(reader),
        sectorSize(sectorSize),
        startSector(startSector),
        currentSector(startSector),
        maxSize(maxSize) {}

  CarvingSession& session;
  SectorReader reader;
  uint32_t sectorSize;
  uint64_t startSector;    // where the candidate file begins
  uint64_t currentSector;  // the sector being examined; detectors read relative to it
  uint64_t maxSize;        // the row's largest file: where a size scan gives up

  uint64_t progressBase = 0;   // sectors
  uint64_t progressTotal = 0;  // sectors
  uint64_t filesFound = 0;
  int32_t secondsLeft = -1;
  int32_t lastCallbackResult = 0;

  // Set by a size rule whose walk found the file's structure broken.
  bool structureBroken = false;

  // Reads count sectors at sector; *bytesRead gets the whole sectors that
  // arrived, in bytes. Refuses reads that would not fit a buffer of capacity
  // bytes. Returns the read status.
  int Read(uint64_t sector, uint32_t count, uint8_t* buffer, uint32_t capacity,
           uint32_t* bytesRead) const;
  // Sectors of the source from sector to its end (0 when sector lies beyond it).
  uint64_t SectorsLeftFrom(uint64_t sector) const {
    return sector < reader.totalSectors ? reader.totalSectors - sector : 0;
  }
  uint8_t* WorkBuffer() { return session.WorkBuffer(); }
  uint8_t* DetectorScratch() { return session.DetectorScratch(); }
};

}  // namespace pellmoor
