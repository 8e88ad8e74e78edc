#pragma once
// The rules every FAT reader applies to a 32-byte directory entry, and the FAT
// date and time conversions. Pure functions of the bytes they are given.

#include <cstdint>
#include <optional>

namespace pellmoor {

inline constexpr std::size_t kFatDirEntryBytes = 32;

// entry: 32 bytes; next: the 32 bytes after it (null when there are none).
bool IsPlausibleDirEntry(const uint8_t* entry, const uint8_t* next);
bool HasValidShortNameChars(const uint8_t* name11);
// 64 bytes: a "." entry and the entry after it.
bool IsDirectoryStart(const uint8_t* entries64);

// FILETIME (100 ns since 1601) of the calendar values as stored, no time zone.
std::optional<uint64_t> FatCreationTimeToFileTime(const uint8_t* entry);
std::optional<uint64_t> FatDateToFileTime(const uint8_t* entry);
std::optional<uint64_t> FatWriteTimeToFileTime(const uint8_t* entry);

}  // namespace pellmoor
