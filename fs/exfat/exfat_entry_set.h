#pragma once
// exFAT directory entries: the entry set of a file or folder (a File entry,
// a Stream Extension entry and its File Name entries), believed only when
// its SetChecksum matches, also for a set a deletion left behind.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace pellmoor {

inline constexpr std::size_t kExfatEntryBytes = 32;
inline constexpr uint8_t kExfatInUse = 0x80;
inline constexpr uint8_t kExfatFileEntry = 0x85;
inline constexpr uint8_t kExfatStreamEntry = 0xC0;
inline constexpr uint8_t kExfatNameEntry = 0xC1;
inline constexpr uint8_t kExfatBitmapEntry = 0x81;
inline constexpr uint8_t kExfatUpcaseEntry = 0x82;
inline constexpr uint8_t kExfatLabelEntry = 0x83;
inline constexpr uint16_t kExfatAttrFolder = 0x10;
// A name has at most 255 UTF-16 units, 15 to a File Name entry.
inline constexpr uint32_t kExfatNameUnitsPerEntry = 15;
inline constexpr uint32_t kExfatMaxSecondaries = 18;

struct ExfatEntrySet {
  bool inUse = false;  // false: a deletion cleared the in-use bits
  bool folder = false;
  uint16_t attributes = 0;
  uint32_t entries = 0;  // the File entry and its secondaries
  uint64_t created = 0;  // FILETIME, UTC where the volume recorded its offset; 0 when invalid
  uint64_t modified = 0;
  uint64_t accessed = 0;
  bool noFatChain = false;  // the data is one contiguous run from firstCluster
  uint32_t firstCluster = 0;
  uint64_t validLength = 0;  // bytes written; the rest of dataLength reads as zeros
  uint64_t dataLength = 0;
  std::u16string name;
};

enum class ExfatSetStatus {
  kValid,
  kNotFileEntry,  // the first entry is no File entry, live or deleted
  kCut,           // the span ends before the set does
  kBroken,        // wrong structure or checksum
};

// The SetChecksum of `count` entries as written while in use: the in-use bit
// of every type byte counts as set, and bytes 2 and 3 of the first entry
// (the checksum itself) are left out.
uint16_t ExfatSetChecksum(const uint8_t* entries, uint32_t count);

// Parses the set that begins at the start of `entries`.
ExfatSetStatus ParseExfatEntrySet(std::span<const uint8_t> entries, ExfatEntrySet* set);

// Every entry set that passes its checksum in a run of directory entries,
// with its byte offset, in order; a set is skipped as a whole, anything else
// entry by entry. With stopAtEnd the walk ends at the first end-of-folder
// entry (type 0). Returns true when such an entry was met.
bool ForEachExfatEntrySet(std::span<const uint8_t> entries, bool stopAtEnd,
                          const std::function<void(const ExfatEntrySet&, std::size_t)>& visit);

// The exFAT time stamp (a DOS date in the high word, time in the low), its
// 10 ms count (0..199) and its UTC offset byte (bit 7: valid; the rest a
// signed count of 15 minutes) as FILETIME; 0 for a date out of range.
uint64_t ExfatTimeToFileTime(uint32_t stamp, uint8_t tenMs, uint8_t utcOffset);

}  // namespace pellmoor
