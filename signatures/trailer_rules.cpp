/*
 * Finds where a trailer pattern ends inside a buffer, keeping only hits followed by a zero tail,
 * and applies that search to a file's start sector either to the first hit alone or to every hit
 * in turn.
 */
#include "signatures/trailer_rules.h"

#include "signatures/signature_catalogue.h"

namespace pellmoor::catalogue {

int64_t FirstZeroTailed(const uint8_t* data, uint32_t bytes, uint32_t from, const uint8_t* pattern,
                        uint32_t patternLength, uint32_t sectorSize) {
  while (from < bytes) {
    const uint8_t* hit = FindForward(bytes - from, data + from, pattern, patternLength);
    if (!hit) return -1;
    const uint32_t end = static_cast<uint32_t>(hit - data) + patternLength;
    if (HasZeroTail(data, bytes, end, sectorSize)) return end;
    // A hit without a zero tail is skipped by one byte from its start, not its end, so overlapping
    // occurrences are still tried.
    from = static_cast<uint32_t>(hit - data) + 1;
  }
  return -1;
}

int64_t TrailerInStartSector(const uint8_t* b, uint32_t n, const uint8_t* pattern,
                             uint32_t length, bool everyOccurrence) {
  // First-hit mode judges only the first occurrence: when it lacks a zero tail, -1 comes back and
  // no later occurrence is tried.
  if (!everyOccurrence) {
    const uint8_t* hit = FindForward(n, b, pattern, length);
    if (!hit) return -1;
    const uint32_t end = static_cast<uint32_t>(hit - b) + length;
    return HasZeroTail(b, n, end, n) ? int64_t{end} : -1;
  }
  return FirstZeroTailed(b, n, 0, pattern, length, n);
}

}  // namespace pellmoor::catalogue
