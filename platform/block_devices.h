#pragma once
// What sysfs and the udev database tell about a block device, readable
// without opening the device (so also for disks the user may not read).

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace pellmoor {

// Where the block-device facts come from; tests lay out both in a folder.
struct BlockDeviceSources {
  std::string sysRoot = "/sys";
  std::string udevDataDir = "/run/udev/data";
};

struct BlockPartitionInfo {
  std::string name;         // sda1, nvme0n1p2, mmcblk0p1
  int number = -1;          // the "partition" attribute
  uint64_t start512 = 0;    // sysfs counts in 512-byte units whatever the sector size
  uint64_t size512 = 0;
  std::string devNumbers;   // "8:1"
};

struct BlockDiskInfo {
  std::string name;
  std::string sysPath;       // resolved device path in sysfs (shows the bus)
  uint64_t size512 = 0;
  uint32_t logicalBlockSize = 512;
  bool removable = false;
  std::string devNumbers;    // "8:16"
  std::vector<BlockPartitionInfo> partitions;  // by start
};

// Reads /sys/block/<name> below sources.sysRoot; false when it is not there.
bool ReadBlockDisk(const BlockDeviceSources& sources, const std::string& name, BlockDiskInfo* disk);

// The udev properties (E: lines) of a device by its "major:minor"; empty when
// udev has no record of it.
std::map<std::string, std::string> ReadUdevProperties(const BlockDeviceSources& sources,
                                                      const std::string& devNumbers);

// First line of a sysfs attribute; empty when it cannot be read.
std::string ReadSysAttribute(const std::string& file);

// True for a disk on a USB or MMC/SD bus or with removable media: its sysfs
// path passes a usb or mmc host, udev says ID_BUS=usb, or the flag is set.
bool IsExternalBlockDisk(const BlockDeviceSources& sources, const BlockDiskInfo& disk);

}  // namespace pellmoor
