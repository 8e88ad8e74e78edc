#pragma once
// Trailer rules that several formats share: the end of a file is where a
// pattern occurs, first or last, as the size scan reads on.

#include <cstdint>

#include "signatures/signature_catalogue.h"
#include "signatures/size_scan.h"

namespace pellmoor::catalogue {

// First occurrence of pattern in data[from, bytes) whose end has a zero tail;
// returns the end offset or -1.
int64_t FirstZeroTailed(const uint8_t* data, uint32_t bytes, uint32_t from, const uint8_t* pattern,
                        uint32_t patternLength, uint32_t sectorSize);

// Searches the start sector for a zero-tailed trailer (the first one only, or
// every one). Returns the end or -1.
int64_t TrailerInStartSector(const uint8_t* b, uint32_t n, const uint8_t* pattern,
                             uint32_t length, bool everyOccurrence);

// Rules whose trailer is the first zero-tailed occurrence of a pattern and
// which end the scan where it is found (GIF, PNG, MPEG, RAR).
class ZeroTailedTrailer final : public TrailerRule {
 public:
  ZeroTailedTrailer(const uint8_t* pattern, uint32_t length) : pattern_(pattern), length_(length) {}
  bool OnChunk(const ChunkView& c, uint64_t* endSize) override {
    const int64_t end = FirstZeroTailed(c.data, c.bytes, 0, pattern_, length_, c.sectorSize);
    if (end < 0) return false;
    *endSize = c.bytesBeforeChunk + static_cast<uint64_t>(end);
    return true;
  }

 private:
  const uint8_t* pattern_;
  uint32_t length_;
};

// The last occurrence of a pattern ends the scan at a fixed distance after it.
// When another file starts inside the chunk, an occurrence before its start
// is preferred: a later one would be that file's own.
class LastOccurrenceTrailer final : public TrailerRule {
 public:
  LastOccurrenceTrailer(const uint8_t* pattern, uint32_t length, uint32_t endAfter)
      : pattern_(pattern), length_(length), endAfter_(endAfter) {}
  bool OnChunk(const ChunkView& c, uint64_t* endSize) override {
    const uint8_t* hit = nullptr;
    if (c.boundaryFound) hit = FindBackward(c.bytesBeforeBoundary, c.data, pattern_, length_);
    if (!hit) hit = FindBackward(c.bytes, c.data, pattern_, length_);
    if (!hit) return false;
    *endSize = c.bytesBeforeChunk + static_cast<uint64_t>(hit - c.data) + endAfter_;
    return true;
  }

 private:
  const uint8_t* pattern_;
  uint32_t length_;
  uint32_t endAfter_;
};

}  // namespace pellmoor::catalogue
