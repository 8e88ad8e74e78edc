#pragma once
// Mounted volumes: where a partition device is mounted, its free space, and
// the name of its file system.

#include <cstdint>
#include <string>

namespace pellmoor {

// Mount point of a block device (matched by device number in
// /proc/self/mountinfo); empty when it is not mounted.
std::string FindMountPoint(const std::string& devicePath);

// Free bytes of the file system mounted at mountPoint (statvfs). 0 or status.
int MountFreeBytes(const std::string& mountPoint, uint64_t* freeBytes);

// File-system name of a device or image as the product shows it ("NTFS",
// "FAT32", "FAT", "EXT4", ...), probed by libblkid. 0 or status.
int ProbeFileSystemName(const std::string& devicePath, std::string* name);

}  // namespace pellmoor
