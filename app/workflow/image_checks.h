#pragma once
// Whether an image file may be written to a chosen path: never onto the
// area being copied, within the file-size limit of a FAT destination, and
// only where it fits.

#include <cstdint>
#include <string>

namespace pellmoor::app {

inline constexpr uint64_t kFat32FileLimit = 4'294'967'296;  // 4 GiB
inline constexpr uint64_t kFatFileLimit = 2'147'483'648;    // 2 GiB

// What is copied.
struct ImageSource {
  bool wholeDisk = false;
  std::string devicePath;  // the partition, or the whole disk (for an attached image: its file)
  uint64_t bytes = 0;
};

// The file system that would hold the image.
struct ImageDestination {
  bool onSource = false;        // the path lies on the area being copied
  std::string fileSystemName;   // upper case: "FAT32", "FAT", "NTFS", "EXT4", ...
  bool freeKnown = false;
  uint64_t freeBytes = 0;
};

enum class ImagePathVerdict : int {
  kAccepted = 0,
  kOnSource,      // the image would be written onto what it copies
  kFat32TooLarge, // above 4 GiB for a FAT32 destination
  kFatTooLarge,   // above 2 GiB for another FAT destination
  kNoSpace,       // the free space is not larger than the source
};

// The first rule the path breaks, in the order above.
ImagePathVerdict CheckImagePath(const ImageSource& source, const ImageDestination& destination);

// Looks at the file system of the folder that would hold outputPath. A
// partition source refuses its own partition; a whole disk refuses every
// partition of that disk; an attached image refuses being overwritten itself.
ImageDestination DescribeImageDestination(const std::string& outputPath, const ImageSource& source);

}  // namespace pellmoor::app
