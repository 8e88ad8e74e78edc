/*
 * Recognises NTFS, FAT, exFAT, ext and BitLocker areas from their first bytes by testing
 * little-endian fields at fixed offsets against the ranges a real volume holds. Each test checks
 * the span's length before reading. ClassifyArea runs the tests in a fixed order and returns the
 * first match. IsFatBootSector rules out BitLocker sectors before it looks at the FAT fields.
 */
#include "engine/boot_sector.h"

#include <algorithm>
#include <cstring>

#include "platform/endian.h"

namespace pellmoor {

namespace {

bool HasBootSignature(const uint8_t* s) { return s[510] == 0x55 && s[511] == 0xAA; }

bool IsPowerOfTwoUpTo(uint32_t value, uint32_t limit) {
  return value != 0 && value <= limit && (value & (value - 1)) == 0;
}

bool AllZero(const uint8_t* p, std::size_t n) {
  return std::all_of(p, p + n, [](uint8_t b) { return b == 0; });
}

}  // namespace

bool IsNtfsBootSector(std::span<const uint8_t> sector) {
  if (sector.size() < kBootSectorBytes) return false;
  const uint8_t* s = sector.data();
  // Besides the OEM name, the FAT-style fields that NTFS leaves zero must be zero: the FAT count,
  // root entries, small sector count, FAT size and 32-bit sector count. The 64-bit total sector
  // count at 40 must not be zero.
  return std::memcmp(s + 3, "NTFS    ", 8) == 0 && Le16(s + 11) % 512 == 0 && Le16(s + 14) == 0 &&
         IsPowerOfTwoUpTo(s[13], 64) && Le64(s + 40) != 0 && AllZero(s + 16, 5) &&
         AllZero(s + 22, 2) && AllZero(s + 32, 4) && HasBootSignature(s);
}

bool IsBitLockerBootSector(std::span<const uint8_t> sector) {
  if (sector.size() < kBootSectorBytes) return false;
  const uint8_t* s = sector.data();
  // A match is either the BitLocker OEM name, or a run of 'x' bytes followed by a run of 0xFF
  // bytes and a fixed three-byte tail, all within bytes 480..509.
  if (std::memcmp(s + 3, "-FVE-FS-", 8) == 0) return true;
  static const uint8_t kTail[] = {0x00, 0x1F, 0x2C};
  return std::all_of(s + 480, s + 488, [](uint8_t b) { return b == 'x'; }) &&
         std::all_of(s + 488, s + 507, [](uint8_t b) { return b == 0xFF; }) &&
         std::memcmp(s + 507, kTail, 3) == 0;
}

bool IsFat16BootSector(std::span<const uint8_t> sector) {
  if (sector.size() < kBootSectorBytes) return false;
  const uint8_t* s = sector.data();
  return s[16] != 0 && (Le16(s + 19) != 0 || Le32(s + 32) != 0) && IsPowerOfTwoUpTo(s[13], 128) &&
         Le16(s + 22) >= 1 && HasBootSignature(s);
}

bool IsFat32BootSector(std::span<const uint8_t> sector) {
  if (sector.size() < kBootSectorBytes) return false;
  const uint8_t* s = sector.data();
  return std::memcmp(s + 82, "FAT32   ", 8) == 0 && s[16] != 0 && Le32(s + 32) != 0 &&
         IsPowerOfTwoUpTo(s[13], 128) && Le32(s + 36) >= 1 && HasBootSignature(s);
}

bool IsFatBootSector(std::span<const uint8_t> sector) {
  if (sector.size() < kBootSectorBytes || IsBitLockerBootSector(sector)) return false;
  const uint8_t* s = sector.data();
  // The 16-bit field is used when it is set, else its 32-bit counterpart, both for the FAT size
  // and for the total sectors.
  const uint32_t fatSize = Le16(s + 22) ? Le16(s + 22) : Le32(s + 36);
  const uint32_t totalSectors = Le32(s + 32) ? Le32(s + 32) : Le16(s + 19);
  const uint32_t bytesPerSector = Le16(s + 11);
  const uint32_t sectorsPerCluster = s[13];
  if (bytesPerSector == 0 || bytesPerSector % 512 != 0 || sectorsPerCluster == 0) return false;
  // Unsigned arithmetic as the classic computation does: an inconsistent boot
  // sector wraps to a huge count and fails the range tests below.
  const uint32_t rootSectors = Le16(s + 17) * 32u / bytesPerSector;
  const uint32_t clusters =
      (totalSectors - rootSectors - s[16] * fatSize - Le16(s + 14)) / sectorsPerCluster;
  // Example: 1,000,000 total sectors, 32 reserved, two FATs of 1,000 sectors, no root entries and
  // 8 sectors per cluster give (1,000,000 - 2,000 - 32) / 8 = 124,996 clusters, so the FAT32 test
  // is tried first; below 65,525 clusters the FAT16 test goes first.
  if (clusters < 65525) return IsFat16BootSector(sector) || IsFat32BootSector(sector);
  if (clusters < 0x0FFFFFF0) return IsFat32BootSector(sector) || IsFat16BootSector(sector);
  return false;
}

bool IsExtSuperblock(std::span<const uint8_t> superblock) {
  if (superblock.size() < kExtSuperblockBytes) return false;
  const uint8_t* s = superblock.data();
  if (Le16(s + 56) != 0xEF53) return false;
  const uint32_t inodes = Le32(s + 0), blocks = Le32(s + 4), firstDataBlock = Le32(s + 20);
  const uint32_t logBlockSize = Le32(s + 24), blocksPerGroup = Le32(s + 32);
  const uint32_t inodesPerGroup = Le32(s + 40), firstInode = Le32(s + 84);
  if (!inodes || !blocks || !blocksPerGroup || !inodesPerGroup || firstInode <= 2) return false;
  // The group count implied by the blocks must equal the one implied by the inodes. For example,
  // 8,193 blocks from block 1 in groups of 8,192, and 2,048 inodes in groups of 2,048, both give
  // group index 0.
  if ((blocks - firstDataBlock - 1) / blocksPerGroup != (inodes - 1) / inodesPerGroup) return false;
  // 1,024 << log-block-size is 1,024 only for a log of 0 (larger shifts are other sizes).
  const bool oneKiBBlocks = logBlockSize == 0;
  if (firstDataBlock != (oneKiBBlocks ? 1u : 0u)) return false;
  return inodes > firstInode;
}

bool IsExfatBootSector(std::span<const uint8_t> sector) {
  if (sector.size() < kBootSectorBytes) return false;
  const uint8_t* s = sector.data();
  const uint8_t sectorShift = s[108], clusterShift = s[109];
  // Sector shifts of 9..12 mean sectors of 512 to 4,096 bytes. The two shifts together may not
  // exceed 25, which limits clusters to 32 MiB. The cluster count at 92 must not be zero.
  return std::memcmp(s + 3, "EXFAT   ", 8) == 0 && AllZero(s + 11, 53) && sectorShift >= 9 &&
         sectorShift <= 12 && clusterShift <= 25 - sectorShift && (s[110] == 1 || s[110] == 2) &&
         Le32(s + 92) != 0 && HasBootSignature(s);
}

uint32_t ExfatBootChecksum(const uint8_t* region, uint32_t bytesPerSector) {
  uint32_t sum = 0;
  const uint64_t bytes = uint64_t{bytesPerSector} * 11;
  for (uint64_t i = 0; i < bytes; ++i) {
    if (i == 106 || i == 107 || i == 112) continue;
    // Rotates the sum right by one bit, then adds the byte: a sum of 3 and a byte of 5 give
    // 0x80000000 + 1 + 5 = 0x80000006.
    sum = ((sum & 1) ? 0x80000000u : 0) + (sum >> 1) + region[i];
  }
  return sum;
}

bool IsExfatBootRegion(std::span<const uint8_t> region) {
  if (!IsExfatBootSector(region)) return false;
  const uint32_t bytesPerSector = 1u << region[108];
  if (region.size() < uint64_t{bytesPerSector} * 12) return false;
  const uint32_t sum = ExfatBootChecksum(region.data(), bytesPerSector);
  const uint8_t* copy = region.data() + uint64_t{bytesPerSector} * 11;
  // The 12th sector must hold the checksum in every one of its 4-byte words.
  for (uint32_t i = 0; i < bytesPerSector; i += 4)
    if (Le32(copy + i) != sum) return false;
  return true;
}

FileSystemKind ClassifyArea(std::span<const uint8_t> firstBytes) {
  if (IsNtfsBootSector(firstBytes)) return FileSystemKind::kNtfs;
  if (IsFatBootSector(firstBytes)) return FileSystemKind::kFat;
  if (IsExfatBootSector(firstBytes)) {
    const uint32_t bytesPerSector = 1u << firstBytes[108];
    // A span shorter than 12 sectors accepts the boot sector alone. A longer one must also pass
    // the checksum; if it fails, the area goes on to the ext test.
    if (firstBytes.size() < uint64_t{bytesPerSector} * 12 || IsExfatBootRegion(firstBytes))
      return FileSystemKind::kExfat;
  }
  if (firstBytes.size() >= kExtSuperblockOffset + kExtSuperblockBytes &&
      IsExtSuperblock(firstBytes.subspan(kExtSuperblockOffset, kExtSuperblockBytes)))
    return FileSystemKind::kExt;
  return FileSystemKind::kUnrecognised;
}

}  // namespace pellmoor
