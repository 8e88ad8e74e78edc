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

// The exFAT boot sector: "EXFAT   ", the zeroed legacy fields, sector and
// cluster shifts in range, one or two FATs, and the 0xAA55 signature.
bool IsExfatBootSector(std::span<const uint8_t> sector);
// The checksum of an exFAT boot region (its first 11 sectors, of
// bytesPerSector each), which the 12th sector repeats; the volume-flags and
// percent-in-use bytes are left out because drivers change them.
uint32_t ExfatBootChecksum(const uint8_t* region, uint32_t bytesPerSector);
// A boot sector as above whose 12th sector repeats the region's checksum.
// Needs the 12 sectors of the volume's sector size; fewer bytes never match.
bool IsExfatBootRegion(std::span<const uint8_t> region);

// Takes the 1,024 bytes that start at offset 1,024 of the area.
bool IsExtSuperblock(std::span<const uint8_t> superblock);

enum class FileSystemKind { kUnrecognised, kNtfs, kFat, kExt, kExfat };

// First match wins: NTFS, then FAT, then exFAT, then ext (from offset 1,024
// of the bytes). exFAT volumes of 512-byte sectors are checked by their boot
// region's checksum; larger sectors do not fit the head and go by the boot
// sector alone (the engine checks the checksum when it opens the volume).
FileSystemKind ClassifyArea(std::span<const uint8_t> firstBytes);

}  // namespace pellmoor
