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

}  // namespace pellmoor
