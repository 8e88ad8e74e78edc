#pragma once
// Recognising file systems from their first sectors. Pure functions: they are
// also used on boot sectors found anywhere on a disk by the deep scans.

#include <cstdint>
#include <span>

namespace pellmoor {

inline constexpr std::size_t kBootSectorBytes = 512;
inline constexpr std::size_t kExtSuperblockOffset = 1024;
inline constexpr std::size_t kExtSuperblockBytes = 1024;

// Each takes the first 512 bytes of an area; a shorter span is never a match.
bool IsNtfsBootSector(std::span<const uint8_t> sector);
bool IsBitLockerBootSector(std::span<const uint8_t> sector);
bool IsFat16BootSector(std::span<const uint8_t> sector);
bool IsFat32BootSector(std::span<const uint8_t> sector);
bool IsFatBootSector(std::span<const uint8_t> sector);

// Takes the 1,024 bytes that start at offset 1,024 of the area.
bool IsExtSuperblock(std::span<const uint8_t> superblock);

enum class FileSystemKind { kUnrecognised, kNtfs, kFat, kExt };

// First match wins: NTFS, then FAT, then ext (from offset 1,024 of the bytes).
FileSystemKind ClassifyArea(std::span<const uint8_t> firstBytes);

}  // namespace pellmoor
