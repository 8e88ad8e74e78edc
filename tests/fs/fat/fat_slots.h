#pragma once
// Directory slots written as a FAT driver writes them, for tests that build
// entry sets by hand.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/fat_dir_rules.h"

namespace pellmoor::test {

// The long-name pieces of a name as they lie on disk, last piece first: 13
// UTF-16 units each, a NUL after the name when it does not fill its last
// piece, then 0xFFFF; each with its ordinal (0x40 on the last piece when
// markLast) and the short name's checksum.
inline std::vector<std::vector<uint8_t>> LongNameSlots(const std::u16string& name, uint8_t checksum = 0,
                                                       bool markLast = true) {
  static constexpr int kOffsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
  std::u16string padded = name;
  if (padded.size() % 13) padded += u'\0';
  while (padded.size() % 13) padded += u'\xFFFF';
  const std::size_t count = padded.size() / 13;
  std::vector<std::vector<uint8_t>> out;
  for (std::size_t p = count; p-- > 0;) {
    std::vector<uint8_t> e(32, 0);
    e[0] = static_cast<uint8_t>((p + 1) | (markLast && p + 1 == count ? 0x40 : 0));
    e[11] = kAttrLongName;
    e[13] = checksum;
    for (int i = 0; i < 13; ++i) {
      e[kOffsets[i]] = padded[p * 13 + i] & 0xFF;
      e[kOffsets[i] + 1] = padded[p * 13 + i] >> 8;
    }
    out.push_back(e);
  }
  return out;
}

}  // namespace pellmoor::test
