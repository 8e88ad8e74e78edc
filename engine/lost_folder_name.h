#pragma once
// The name of a rebuilt folder whose own entry is gone, for every engine:
// "LostFolder<n>" of the number the file system knows the folder by (a FAT
// cluster, an NTFS record number), in decimal.

#include <cstdint>
#include <string>

namespace pellmoor {

inline std::string LostFolderName(uint64_t folderNumber) { return "LostFolder" + std::to_string(folderNumber); }

}  // namespace pellmoor
