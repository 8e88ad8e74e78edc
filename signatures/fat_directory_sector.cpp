// Whether a sector reads as FAT directory slots: every slot a plausible entry,
// long names chained to their short entry, short names well formed, and only
// zeros after the first free slot.

#include <cstring>

#include "signatures/signature_catalogue.h"
#include "engine/fat_dir_rules.h"

namespace pellmoor {

namespace {

constexpr uint32_t kSlot = 32;
constexpr uint32_t kMaxLongNameFollowers = 18;

bool AllZero(const uint8_t* p, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i)
    if (p[i]) return false;
  return true;
}

// No non-space after a space within a field of count bytes.
bool SpacesOnlyTrail(const uint8_t* field, int count) {
  bool space = false;
  for (int i = 0; i < count; ++i) {
    if (field[i] == ' ') space = true;
    else if (space) return false;
  }
  return true;
}

bool HasNameBytes(const uint8_t* e) {
  for (int i = 0; i < 11; ++i)
    if (e[i] < 0x20 || e[i] == '.') return false;
  return true;
}

bool IsWellFormedShortEntry(const uint8_t* e) {
  const bool label = e[11] == kAttrVolumeLabel;
  if (!HasNameBytes(e)) return false;
  if (!label && !FatCreationTimeToFileTime(e)) return false;
  if (!SpacesOnlyTrail(e, 8) || !SpacesOnlyTrail(e + 8, 3)) return false;
  // A lead byte of a double-byte character needs its trail byte.
  for (int i = e[0] == kDeletedMark ? 1 : 0; i <= 9;) {
    if (e[i] & 0x80) {
      if (!(e[i + 1] & 0x80)) return false;
      i += 2;
    } else {
      ++i;
    }
  }
  return true;
}

// A long-name slot at index i must lead, through slots of the same checksum,
// to its short entry, or run to the end of the sector: a name that the
// sector's end cuts goes on in the folder's next sector.
bool LongNameChainHolds(const uint8_t* sector, uint32_t slots, uint32_t i) {
  const uint8_t checksum = sector[i * kSlot + 13];
  uint32_t j = i + 1;
  for (; j < slots && j <= i + kMaxLongNameFollowers; ++j) {
    const uint8_t* e = sector + j * kSlot;
    if (e[11] == kAttrLongName) {
      if (e[13] != checksum) return false;
      continue;
    }
    return e[0] == kDeletedMark || FatShortNameChecksum(e) == checksum;
  }
  return j == slots;
}

}  // namespace

int IsFatDirectorySector(const uint8_t* sector, uint32_t length) {
  if (!sector) return 0;
  const uint32_t slots = length / kSlot;
  if (slots == 0) return 0;
  for (uint32_t i = 0; i < slots; ++i) {
    const uint8_t* e = sector + i * kSlot;
    if (e[0] == 0) return i > 0 && AllZero(e, length - i * kSlot);
    // Every test below must pass; the cheapest, which turn away almost any
    // sector that is not a directory, come first. A slot that passes all
    // is never a folder's "." entry, so the entry test's rule that the top
    // two attribute bits are clear applies to it.
    if (e[11] & 0xC0) return 0;
    if (e[11] != kAttrLongName && !HasNameBytes(e)) return 0;
    const uint8_t* next = i + 1 < slots ? e + kSlot : nullptr;
    if (!IsPlausibleDirEntry(e, next)) return 0;
    if (std::memcmp(e + 1, e + 17, 14) == 0) return 0;
    if (e[11] == kAttrLongName) {
      if (!LongNameChainHolds(sector, slots, i)) return 0;
    } else if (!IsWellFormedShortEntry(e)) {
      return 0;
    }
  }
  return 1;
}

}  // namespace pellmoor
