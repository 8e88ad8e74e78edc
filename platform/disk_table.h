#pragma once
// The disk table: what "\\.\PhysicalDrive%d" and "\\.\%c:" mean on Linux.
// Disk n is the n-th block device of /sys/block in name order (loop devices
// with a backing file included; ram, zram and empty loop devices left out),
// followed by the image files attached as disks in attachment order.

#include <cstdint>
#include <string>
#include <vector>

namespace pellmoor {

struct DiskTableEntry {
  std::string devicePath;  // /dev/sda, or the image file of an attached disk
  std::string name;        // sda, loop0, or the image file's name
  bool attachedImage = false;
};

// The path format through which every caller names a disk or a volume.
std::string PhysicalDrivePath(int diskNumber);
std::string VolumePath(char16_t driveLetter);

// Block devices (listed once, on first use) followed by attached images.
std::vector<DiskTableEntry> ListDiskTable();

// The block devices of a sysfs block folder (normally /sys/block), listed
// afresh, in the order and with the filter of the disk table.
std::vector<DiskTableEntry> ListBlockDevices(const std::string& sysBlockRoot);

// The image files attached as disks, in attachment order.
std::vector<DiskTableEntry> ListAttachedImages();

// Forgets the listed block devices, so that the next lookup sees disks that
// came or went since. Disk numbers follow the new list.
void RescanBlockDevices();

// Attaches an image file of a whole disk; the same path attached twice keeps
// its first number. Returns 0 or a status (2 when the file does not exist).
int AttachDiskImage(const std::string& imagePath, int* diskNumber);

// Makes a volume number ("drive letter") resolve to a partition device or file.
void RegisterVolume(char16_t driveLetter, const std::string& devicePath);

// Turns "\\.\PhysicalDrive%d" and "\\.\%c:" into the Linux path; any other
// text is taken as a path already. Returns 0, or 2 for an unknown disk/volume.
int ResolveDevicePath(const std::string& path, std::string* devicePath);

// Test hook: lists /sys/block from another root.
void SetSysBlockRootForTesting(const std::string& root);

}  // namespace pellmoor

namespace pellmoor {
// Volume numbers of image targets: a range that enumerated volumes never use,
// so records find their engine by this number unambiguously.
inline constexpr char16_t kFirstImageVolumeNumber = 0xE000;
}  // namespace pellmoor
