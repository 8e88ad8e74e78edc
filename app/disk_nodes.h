#pragma once
// The texts of the "DiskList" nodes, with the skin's inline tags.

#include <QString>

#include "storage/volume_list.h"

namespace pellmoor::app {

// "Disk 1" or "Removable Disk 2" with its picture, the device and its marks.
QString DiskNodeText(const VolumeInfo& firstItem);
// The three columns of a partition, gap or whole-disk node.
QString VolumeNameText(const VolumeInfo& volume);
QString VolumeFileSystemText(const VolumeInfo& volume);
QString VolumeSizeText(const VolumeInfo& volume);
// The area's own length in bytes: what its row and its details both show.
uint64_t VolumeBytes(const VolumeInfo& volume);
// The picture of a volume node.
QString VolumeIconName(const VolumeInfo& volume);
// The size text shown everywhere in the window ("1.00 KB", "1023 Bytes").
QString SizeText(uint64_t bytes);

bool IsGap(const VolumeInfo& volume);
bool IsWholeDisk(const VolumeInfo& volume);

}  // namespace pellmoor::app
