// Pattern searches of the size rules, run over every chunk they scan.
//
// A place can hold the pattern only where both its first and its last byte
// stand; 16 places are tested for that at once, and only the rare places
// that pass are compared in full. In data without the pattern that touches
// each byte about twice, instead of stopping at every copy of the first byte.

#include <cstddef>
#include <cstring>

#include "signatures/signature_catalogue.h"

namespace pellmoor {

namespace {

constexpr size_t kLanes = 16;
using Lanes = uint8_t __attribute__((vector_size(kLanes)));

Lanes LoadLanes(const uint8_t* p) {
  Lanes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

bool AnyLane(Lanes v) {
  uint64_t halves[2];
  std::memcpy(halves, &v, sizeof halves);
  return (halves[0] | halves[1]) != 0;
}

// The pattern's first and last byte in every lane.
struct PatternEnds {
  PatternEnds(const uint8_t* pattern, uint32_t patternLength)
      : first(Lanes{} + pattern[0]), last(Lanes{} + pattern[patternLength - 1]),
        lastOffset(patternLength - 1) {}
  // 0xFF in lane k where place start + k has the pattern's first and last byte.
  Lanes Lane(const uint8_t* start) const {
    return reinterpret_cast<Lanes>((LoadLanes(start) == first) &
                                   (LoadLanes(start + lastOffset) == last));
  }
  // Bit k set where place start + k, k < 64, has them. Four lane groups are
  // tested together: places that pass are rare.
  uint64_t Block(const uint8_t* start) const {
    const Lanes a = Lane(start), b = Lane(start + kLanes), c = Lane(start + 2 * kLanes),
                d = Lane(start + 3 * kLanes);
    if (!AnyLane(a | b | c | d)) return 0;
    uint64_t bits = 0;
    const Lanes groups[] = {a, b, c, d};
    for (size_t g = 0; g < 4; ++g)
      for (size_t k = 0; k < kLanes; ++k)
        bits |= static_cast<uint64_t>(groups[g][k] & 1) << (g * kLanes + k);
    return bits;
  }
  Lanes first, last;
  uint32_t lastOffset;
};

constexpr size_t kBlock = 4 * kLanes;

bool MatchesAt(const uint8_t* p, const uint8_t* pattern, uint32_t patternLength) {
  return p[0] == pattern[0] && std::memcmp(p, pattern, patternLength) == 0;
}

bool Searchable(uint32_t length, const uint8_t* buffer, const uint8_t* pattern,
                uint32_t patternLength) {
  return buffer && pattern && patternLength > 0 && length >= patternLength;
}

}  // namespace

const uint8_t* FindForward(uint32_t length, const uint8_t* buffer, const uint8_t* pattern,
                           uint32_t patternLength) {
  if (!Searchable(length, buffer, pattern, patternLength)) return nullptr;
  const size_t places = size_t{length} - patternLength + 1;
  const PatternEnds ends(pattern, patternLength);
  size_t pos = 0;
  for (; pos + kBlock <= places; pos += kBlock) {
    for (uint64_t bits = ends.Block(buffer + pos); bits; bits &= bits - 1) {
      const uint8_t* p = buffer + pos + __builtin_ctzll(bits);
      if (MatchesAt(p, pattern, patternLength)) return p;
    }
  }
  for (; pos < places; ++pos)
    if (MatchesAt(buffer + pos, pattern, patternLength)) return buffer + pos;
  return nullptr;
}

const uint8_t* FindBackward(uint32_t length, const uint8_t* buffer, const uint8_t* pattern,
                            uint32_t patternLength) {
  if (!Searchable(length, buffer, pattern, patternLength)) return nullptr;
  const PatternEnds ends(pattern, patternLength);
  size_t places = size_t{length} - patternLength + 1;
  for (; places >= kBlock; places -= kBlock) {
    const size_t pos = places - kBlock;
    for (uint64_t bits = ends.Block(buffer + pos); bits;) {
      const int k = 63 - __builtin_clzll(bits);
      if (MatchesAt(buffer + pos + k, pattern, patternLength)) return buffer + pos + k;
      bits &= ~(uint64_t{1} << k);
    }
  }
  while (places-- > 0)
    if (MatchesAt(buffer + places, pattern, patternLength)) return buffer + places;
  return nullptr;
}

}  // namespace pellmoor
