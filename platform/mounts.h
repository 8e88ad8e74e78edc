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

// Capacity and free bytes of the file system mounted at mountPoint. 0 or status.
int MountSpace(const std::string& mountPoint, uint64_t* totalBytes, uint64_t* freeBytes);

// File-system name of a device or image as the product shows it ("NTFS",
// "FAT32", "FAT", "EXT4", ...), probed by libblkid. 0 or status.
int ProbeFileSystemName(const std::string& devicePath, std::string* name);

// File-system name (as ProbeFileSystemName names it) and label of the area
// of `size` bytes at `offset` of a device or image; size 0 = to the end.
struct VolumeIdentity {
  std::string fileSystemName;
  std::string label;
};
int ProbeVolumeIdentity(const std::string& path, uint64_t offset, uint64_t size,
                        VolumeIdentity* identity);

// The product's name for a libblkid or udev file-system type and version
// ("vfat" + "FAT32" -> "FAT32", "ntfs" -> "NTFS").
std::string FileSystemDisplayName(const std::string& type, const std::string& version);

}  // namespace pellmoor
