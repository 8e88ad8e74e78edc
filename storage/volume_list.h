#pragma once
// The disk list: every disk of the disk table with its partitions, the
// unpartitioned stretches between them, and whole disks without partitions.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/block_devices.h"

namespace pellmoor {

// fsType values. A partition keeps its table's type byte unless its file
// system is one of the three the engines read; GPT partitions carry 0xEE.
inline constexpr uint8_t kFsTypeNone = 0;  // unpartitioned space, whole disk
inline constexpr uint8_t kFsTypeFat = 6;
inline constexpr uint8_t kFsTypeNtfs = 7;
inline constexpr uint8_t kFsTypeFat32 = 11;
inline constexpr uint8_t kFsTypeGpt = 0xEE;

struct VolumeInfo {
  char16_t driveLetter = u'*';  // Linux volumes carry their running number here
  uint8_t fsType = kFsTypeNone;
  int32_t diskNumber = -1;
  int32_t partitionNumber = -1;
  uint64_t totalBytes = 0;
  uint64_t usedBytes = 0;
  uint64_t freeBytes = 0;
  uint64_t start = 0;   // sectors of the disk's sector size
  uint64_t length = 0;  // sectors
  std::u16string fileSystemName;
  std::u16string rootPath;  // the mount point, empty when not mounted
  std::u16string label;
  // What a Linux user recognises the item by.
  std::string devicePath;  // /dev/sdb1; the disk (or image file) for gaps and whole disks
  std::string diskName;    // sdb, nvme0n1, or the image file's name
  uint32_t sectorSize = 512;
  uint64_t diskSectors = 0;  // the whole disk's length
  bool external = false;
  bool attachedImage = false;
  int openStatus = 0;  // why the disk could not be read (5: no permission), 0 when it could
};

struct VolumeList {
  BlockDeviceSources sources;  // where disks are looked up; tests point this at a laid-out tree
  std::map<int, std::vector<VolumeInfo>> disks;
  int cursorDisk = 0;
  std::size_t cursorIndex = 0;
};

// Rebuilds the list from the disk table; returns 1 (the disk table always answers).
int RefreshVolumes(VolumeList* list);

// The item at the cursor, then advances. 1 while items remain, 0 at the end.
int NextVolume(VolumeList* list, VolumeInfo* volume);

// 1 for removable media or a disk on a USB or MMC/SD bus, else 0 (attached images: 0).
int IsExternalDisk(int diskNumber, const BlockDeviceSources& sources = {});

}  // namespace pellmoor
