/*
 * Parses a disk's MBR, following an extended partition's chain of EBRs, or the GPT header and
 * entry array when the MBR holds a protective entry, into PartitionEntry values. All sector reads
 * go through a SectorSource, so the parsing does not depend on the device. ReadPartitionTable
 * backs that source with a SectorReader. FindDiskPartition opens a disk, reads its table and looks
 * up one partition number.
 */
#include "storage/partition_table.h"

#include <cstring>
#include <set>

#include "platform/endian.h"
#include "platform/os_error.h"

namespace pellmoor {

namespace {

constexpr uint8_t kGptProtective = 0xEE;
constexpr int kMaxLogicalPartitions = 128;
constexpr uint32_t kMaxGptEntries = 1024;

// These MBR types open an EBR chain. FindDiskPartition never answers with one.
bool IsExtended(uint8_t type) { return type == 0x05 || type == 0x0F || type == 0x85; }

// The subtraction avoids overflow. On a 1000-sector disk, start 900 with count 100 fits, but count
// 101 does not; a count of zero never fits.
bool Fits(uint64_t start, uint64_t count, uint64_t diskSectors) {
  return count > 0 && start < diskSectors && count <= diskSectors - start;
}

// The sector must hold at least 512 bytes; ParsePartitionTable ensures this by refusing smaller
// sector sizes.
bool HasBootSignature(const std::vector<uint8_t>& sector) {
  return sector[510] == 0x55 && sector[511] == 0xAA;
}

void ParseGpt(const SectorSource& read, uint64_t diskSectors, uint32_t sectorSize,
              std::vector<PartitionEntry>& out) {
  std::vector<uint8_t> header(sectorSize);
  // The GPT header sits at LBA 1. Without its signature nothing is added, and the caller returns
  // an empty list rather than the MBR's entries.
  if (!read(1, header.data()) || std::memcmp(header.data(), "EFI PART", 8) != 0) return;
  const uint64_t entriesLba = Le64(&header[72]);
  const uint32_t entryCount = Le32(&header[80]);
  const uint32_t entrySize = Le32(&header[84]);
  // The entry size must divide the sector, so no entry straddles two sectors; 128-byte entries in
  // 512-byte sectors give four per sector.
  if (entrySize < 128 || entrySize > sectorSize || sectorSize % entrySize != 0 ||
      entryCount == 0 || entryCount > kMaxGptEntries || entriesLba >= diskSectors)
    return;
  const uint32_t perSector = sectorSize / entrySize;
  std::vector<uint8_t> sector(sectorSize);
  // UINT64_MAX means nothing is loaded yet, so the first entry triggers a read and each entry
  // sector is read once.
  uint64_t loadedLba = UINT64_MAX;
  for (uint32_t i = 0; i < entryCount; ++i) {
    // For example, with four entries per sector, entry 9 lies in sector entriesLba + 2 at byte
    // 128.
    const uint64_t lba = entriesLba + i / perSector;
    if (lba != loadedLba) {
      if (lba >= diskSectors || !read(lba, sector.data())) return;
      loadedLba = lba;
    }
    const uint8_t* entry = &sector[(i % perSector) * entrySize];
    static const uint8_t kUnused[16] = {};
    // An all-zero type GUID marks an unused slot. Numbers still come from the slot index, so gaps
    // stay in the numbering.
    if (std::memcmp(entry, kUnused, 16) == 0) continue;
    const uint64_t first = Le64(entry + 32), last = Le64(entry + 40);
    // The first and last LBAs are inclusive, and last < first is rejected before adding 1;
    // 2048..4095 gives 2048 sectors.
    if (last < first || !Fits(first, last - first + 1, diskSectors)) continue;
    PartitionEntry p;
    p.number = static_cast<int>(i + 1);
    p.startSector = first;
    p.sectorCount = last - first + 1;
    std::memcpy(p.gptType, entry, 16);
    out.push_back(p);
  }
}

void ParseLogical(const SectorSource& read, uint64_t extendedStart, uint64_t diskSectors,
                  uint32_t sectorSize, std::vector<PartitionEntry>& out) {
  std::vector<uint8_t> ebr(sectorSize);
  std::set<uint64_t> visited;
  uint64_t ebrLba = extendedStart;
  int number = 5;
  while (number < 5 + kMaxLogicalPartitions && ebrLba < diskSectors &&
         visited.insert(ebrLba).second) {
    if (!read(ebrLba, ebr.data()) || !HasBootSignature(ebr)) return;
    const uint8_t* e1 = &ebr[446];
    const uint8_t* e2 = &ebr[462];
    // The first entry's start is relative to the current EBR, while the link in the second entry
    // is relative to the extended partition's start.
    const uint64_t start = ebrLba + Le32(e1 + 8), count = Le32(e1 + 12);
    if (e1[4] != 0 && Fits(start, count, diskSectors))
      out.push_back({number++, start, count, e1[4], {}});
    // The chain ends at an empty second entry or one that is not extended.
    if (e2[4] == 0 || !IsExtended(e2[4])) return;
    ebrLba = extendedStart + Le32(e2 + 8);
  }
}

}  // namespace

std::vector<PartitionEntry> ParsePartitionTable(const SectorSource& read, uint64_t diskSectors,
                                                uint32_t sectorSize) {
  std::vector<PartitionEntry> out;
  // A sector smaller than 512 bytes cannot hold the table, and an empty disk has none.
  if (sectorSize < 512 || diskSectors == 0) return out;
  std::vector<uint8_t> mbr(sectorSize);
  if (!read(0, mbr.data()) || !HasBootSignature(mbr)) return out;

  // A volume boot sector also ends in 55 AA; its "entries" would be code.
  // Each real entry has a status byte of 0x00 or 0x80.
  for (int slot = 0; slot < 4; ++slot) {
    const uint8_t status = mbr[446 + slot * 16];
    if (status != 0x00 && status != 0x80) return out;
  }
  for (int slot = 0; slot < 4; ++slot) {
    const uint8_t* e = &mbr[446 + slot * 16];
    // Any protective entry makes the disk GPT only, and the other MBR slots are ignored.
    if (e[4] == kGptProtective) {
      std::vector<PartitionEntry> gpt;
      ParseGpt(read, diskSectors, sectorSize, gpt);
      return gpt;
    }
  }
  for (int slot = 0; slot < 4; ++slot) {
    const uint8_t* e = &mbr[446 + slot * 16];
    const uint64_t start = Le32(e + 8), count = Le32(e + 12);
    if (e[4] == 0 || !Fits(start, count, diskSectors)) continue;
    out.push_back({slot + 1, start, count, e[4], {}});
    // The extended entry itself is listed under its slot number, and its logical partitions follow
    // it.
    if (IsExtended(e[4])) ParseLogical(read, start, diskSectors, sectorSize, out);
  }
  return out;
}

std::vector<PartitionEntry> ReadPartitionTable(const SectorReader& reader, uint32_t sectorSize) {
  return ParsePartitionTable(
      [&](uint64_t lba, uint8_t* buffer) {
        uint32_t got = 0;
        // Exactly one sector is read at lba; any status other than success counts as failure.
        return ReadSectors(1, reader, buffer, lba, sectorSize, &got) == kErrorSuccess;
      },
      reader.totalSectors, sectorSize);
}

int FindDiskPartition(int diskNumber, int number, uint64_t* startSector, uint64_t* sectorCount) {
  SectorReader reader;
  if (int status = OpenDiskReader(&reader, diskNumber)) {
    CloseReader(&reader.handle);
    return status;
  }
  const uint32_t sectorSize = DeviceSectorBytes(reader.handle);
  const auto table = ReadPartitionTable(reader, sectorSize);
  CloseReader(&reader.handle);
  for (const auto& p : table) {
    // Extended containers are skipped, so a number that names one gives kErrorFileNotFound.
    if (p.number == number && !IsExtended(p.mbrType)) {
      *startSector = p.startSector;
      *sectorCount = p.sectorCount;
      return kErrorSuccess;
    }
  }
  return kErrorFileNotFound;
}

}  // namespace pellmoor
