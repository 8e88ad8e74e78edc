#pragma once
// The rules every FAT reader applies to a 32-byte directory entry, and the FAT
// date and time conversions. Pure functions of the bytes they are given.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace pellmoor {

inline constexpr std::size_t kFatDirEntryBytes = 32;

// First name byte of a deleted entry, and the attribute bits.
inline constexpr uint8_t kDeletedMark = 0xE5;
inline constexpr uint8_t kAttrReadOnly = 0x01;
inline constexpr uint8_t kAttrVolumeLabel = 0x08;
inline constexpr uint8_t kAttrLongName = 0x0F;  // all four low bits: a long-name piece
inline constexpr uint8_t kAttrFolder = 0x10;
inline constexpr uint8_t kAttrArchive = 0x20;

// The fields of a 32-byte short entry that the readers act on, read once by
// name instead of at raw offsets.
struct FatShortEntry {
  uint8_t firstByte = 0;    // kDeletedMark when deleted, 0 past the last entry
  uint8_t attributes = 0;   // kAttr... bits
  uint16_t clusterHigh = 0; // the first cluster's high word (FAT32)
  uint16_t clusterLow = 0;  // its low word
  uint32_t size = 0;        // bytes; 0 for folders

  bool deleted() const { return firstByte == kDeletedMark; }
  bool folder() const { return (attributes & kAttrFolder) != 0; }
  // Both words as stored; FAT12/16 readers take clusterLow alone.
  uint32_t firstCluster() const { return static_cast<uint32_t>(clusterHigh) << 16 | clusterLow; }
};

// entry: 32 bytes.
FatShortEntry ReadFatShortEntry(const uint8_t* entry);

// entry: 32 bytes; next: the 32 bytes after it (null when there are none).
bool IsPlausibleDirEntry(const uint8_t* entry, const uint8_t* next);
bool HasValidShortNameChars(const uint8_t* name11);
// The checksum of a short name that its long-name entries carry in byte 13,
// with the name's first byte given apart (a deletion overwrote it).
uint8_t FatShortNameChecksum(const uint8_t* entry, uint8_t firstByte);
inline uint8_t FatShortNameChecksum(const uint8_t* entry) {
  return FatShortNameChecksum(entry, entry[0]);
}
// 64 bytes: a "." entry and the entry after it.
bool IsDirectoryStart(const uint8_t* entries64);

// FILETIME (100 ns since 1601) of the calendar values as stored, no time zone.
// A DOS date and time word (as FAT and exFAT store them) plus extra
// milliseconds; nullopt when a field is out of range.
std::optional<uint64_t> DosDateTimeToFileTime(uint16_t date, uint16_t time, int extraMs);
std::optional<uint64_t> FatCreationTimeToFileTime(const uint8_t* entry);
std::optional<uint64_t> FatDateToFileTime(const uint8_t* entry);
std::optional<uint64_t> FatWriteTimeToFileTime(const uint8_t* entry);

}  // namespace pellmoor
