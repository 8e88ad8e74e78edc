#pragma once
// Small questions about disks, volumes and image files.

#include <cstdint>
#include <string>

namespace pellmoor {

int GetImageFileSize(const std::string& path, uint64_t* size);
int GetDiskLengthBytes(uint64_t* size, int diskNumber);

// Free space of the mounted volume behind a volume number; 3 when the volume
// is not mounted (a raw partition has no free-space answer).
int GetVolumeFreeBytes(char16_t driveLetter, uint64_t* freeBytes);

// "NTFS", "FAT32", "FAT", "EXT4", ... written into a 32-character buffer.
int GetFileSystemName(char16_t* nameBuffer, char16_t driveLetter);

}  // namespace pellmoor
