#pragma once
// Opening the device an NTFS engine reads, read-only, for both NTFS engines.
// On failure nothing stays open and the status is the reader's own.

#include <cstdint>

#include "storage/sector_reader.h"

namespace pellmoor {

// Disk n of the disk table with its sector size: the device's own when it is
// one the NTFS readers handle (512, 1024, 2048 or 4096 bytes), else 512.
int OpenDiskArea(int diskNumber, SectorReader* reader, uint32_t* sectorBytes);

// An image file; a missing path is kErrorInvalidParameter.
int OpenImageArea(const char16_t* imagePath, SectorReader* reader);

}  // namespace pellmoor
