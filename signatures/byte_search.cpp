#include <cstring>

#include "signatures/signature_catalogue.h"

namespace pellmoor {

const uint8_t* FindForward(uint32_t length, const uint8_t* buffer, const uint8_t* pattern,
                           uint32_t patternLength) {
  if (!buffer || !pattern || patternLength == 0 || length < patternLength) return nullptr;
  const uint8_t first = pattern[0];
  const uint8_t* p = buffer;
  const uint8_t* const last = buffer + (length - patternLength);
  while (p <= last) {
    // memchr finds candidates far faster than a byte loop on data without them.
    p = static_cast<const uint8_t*>(std::memchr(p, first, static_cast<size_t>(last - p) + 1));
    if (!p) return nullptr;
    if (std::memcmp(p, pattern, patternLength) == 0) return p;
    ++p;
  }
  return nullptr;
}

const uint8_t* FindBackward(uint32_t length, const uint8_t* buffer, const uint8_t* pattern,
                            uint32_t patternLength) {
  if (!buffer || !pattern || patternLength == 0 || length < patternLength) return nullptr;
  for (uint32_t pos = length - patternLength + 1; pos-- > 0;) {
    if (buffer[pos] == pattern[0] && std::memcmp(buffer + pos, pattern, patternLength) == 0)
      return buffer + pos;
  }
  return nullptr;
}

}  // namespace pellmoor
