#pragma once
// The common skeleton of the scanning size rules: read the sectors after the
// source's start sector chunk by chunk into the work buffer, stop at the next file's
// start, at the budget, or where a trailer rule recognises the file's end.

#include <cstdint>

#include "signatures/carve_source.h"

namespace pellmoor::catalogue {

// One chunk as a trailer rule sees it.
struct ChunkView {
  const uint8_t* data;
  uint32_t bytes;             // bytes read in this chunk
  uint64_t bytesBeforeChunk;  // file offset of data[0]
  bool boundaryFound;         // another file or a structure begins in this chunk
  uint32_t bytesBeforeBoundary;  // == bytes when no boundary was found
  uint32_t sectorSize;
};

class TrailerRule {
 public:
  // Returns true to end the scan with *endSize.
  virtual bool OnChunk(const ChunkView& chunk, uint64_t* endSize) = 0;
  // The size once the scan ends without OnChunk ending it.
  virtual uint64_t Finish(uint64_t scannedSize) { return scannedSize; }

 protected:
  ~TrailerRule() = default;
};

// Scans at most budget bytes (whole sectors) after the start sector.
uint64_t SizeScan(CarveSource& source, uint64_t budget, TrailerRule* rule = nullptr,
                  bool mpegBoundaries = false);

// The row's size rule for formats whose length is not read: the scan to the
// next file's start, up to the row's maximum.
uint64_t SizeScanToMax(CarveSource& source, const uint8_t* b, uint32_t n);

// The first bytes of the file at the source's start sector, when a header
// directory may reach past the first sector (b, n bytes): b itself when
// needed bytes lie in it, else the first 64 KiB read into the work buffer.
// *length gets the bytes available; null when they cannot be read.
const uint8_t* FileStartBytes(CarveSource& source, const uint8_t* b, uint32_t n, uint64_t needed,
                              uint32_t* length);

// True when nothing but zeros follows end up to the end of its sector, or end
// falls on a sector boundary. end is an offset into data[0, bytes).
bool HasZeroTail(const uint8_t* data, uint32_t bytes, uint32_t end, uint32_t sectorSize);

// Rules that keep the last zero-tailed candidate of each chunk and apply it
// when it is smaller than the scanned size (JPEG, ID3v1, transport stream).
class CandidateRule : public TrailerRule {
 public:
  uint64_t Finish(uint64_t scannedSize) override {
    return hasCandidate_ && candidate_ < scannedSize ? candidate_ : scannedSize;
  }

 protected:
  ~CandidateRule() = default;
  void Offer(uint64_t end) {
    candidate_ = end;
    hasCandidate_ = true;
  }
  bool hasCandidate_ = false;
  uint64_t candidate_ = 0;
};

}  // namespace pellmoor::catalogue
