#pragma once
// MBR (with extended partitions) and GPT partition tables of a whole disk.

#include <cstdint>
#include <functional>
#include <vector>

#include "storage/sector_reader.h"

namespace pellmoor {

struct PartitionEntry {
  int number = 0;  // 1-based, numbered as Linux does: MBR slots 1-4, logical from 5; GPT entry + 1
  uint64_t startSector = 0;
  uint64_t sectorCount = 0;
  uint8_t mbrType = 0;      // 0xEE marks a GPT disk's protective entry
  uint8_t gptType[16] = {};  // zero for MBR partitions
};

// Reads one sector of sectorSize bytes at lba into buffer; false on failure.
using SectorSource = std::function<bool(uint64_t lba, uint8_t* buffer)>;

// Parses the partition table of a disk of diskSectors sectors. Entries that
// reach past the disk, loops in the extended chain and absurd GPT headers are
// dropped. An unpartitioned disk gives an empty list.
std::vector<PartitionEntry> ParsePartitionTable(const SectorSource& read, uint64_t diskSectors,
                                                uint32_t sectorSize);

// The table of an open disk read through its SectorReader.
std::vector<PartitionEntry> ReadPartitionTable(const SectorReader& reader, uint32_t sectorSize);

// Start and length of partition `number` of disk n. 0, or 2 when there is no such partition.
int FindDiskPartition(int diskNumber, int number, uint64_t* startSector, uint64_t* sectorCount);

}  // namespace pellmoor
