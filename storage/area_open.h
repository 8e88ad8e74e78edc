#pragma once
// Opening the device or image an engine reads, read-only, for every file
// system's engines, with one rule for the sector size of a disk.
// On failure nothing stays open and the status is the reader's own.

#include <cstdint>

#include "platform/os_file.h"
#include "storage/sector_reader.h"

namespace pellmoor {

// The sector size a disk area is addressed in: the device's own when it is
// one a boot sector may declare (512, 1024, 2048 or 4096 bytes), else 512.
uint32_t AreaSectorBytes(OsHandle device);

// Disk n of the disk table, with AreaSectorBytes of it.
int OpenDiskArea(int diskNumber, SectorReader* reader, uint32_t* sectorBytes);

// An image file; a missing path is kErrorInvalidParameter.
int OpenImageArea(const char16_t* imagePath, SectorReader* reader);

// Where an opened area lies: the byte offset of its boot sector on the
// reader, its first sector, its length in bytes and its sector size.
struct OpenedArea {
  uint64_t bootOffset = 0;
  uint64_t startSector = 0;
  uint64_t bytes = 0;
  uint32_t sectorBytes = 512;
};

// The whole image file as one area of 512-byte sectors.
int OpenWholeImageArea(const char16_t* imagePath, SectorReader* reader, OpenedArea* area);

// count sectors of disk n from start; a start whose byte offset overflows is
// kErrorInvalidParameter, with the disk closed again.
int OpenDiskPartArea(int diskNumber, uint64_t start, uint64_t count, SectorReader* reader, OpenedArea* area);

}  // namespace pellmoor
