#include "app/workflow/image_checks.h"

#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/mounts.h"

namespace pellmoor::app {

namespace {

namespace fs = std::filesystem;

constexpr long kMsdosMagic = 0x4d44;
constexpr long kNtfsMagic = 0x5346544e;
constexpr long kExt4Magic = 0xef53;

// The whole disk a block device belongs to ("8:0" for "8:1").
dev_t DiskOfDevice(dev_t device) {
  const std::string sys = "/sys/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
  std::error_code ec;
  if (!fs::exists(sys + "/partition", ec)) return device;
  std::ifstream dev(fs::canonical(sys, ec).parent_path() / "dev");
  unsigned maj = 0, min = 0;
  char colon = 0;
  if (dev >> maj >> colon >> min && colon == ':') return makedev(maj, min);
  return device;
}

// The device a mounted folder lives on, by its mountinfo source.
std::string MountSourceOf(dev_t device) {
  std::ifstream mountinfo("/proc/self/mountinfo");
  const std::string wanted = std::to_string(major(device)) + ":" + std::to_string(minor(device));
  std::string line;
  while (std::getline(mountinfo, line)) {
    std::istringstream fields(line);
    std::string id, parent, numbers;
    fields >> id >> parent >> numbers;
    if (numbers != wanted) continue;
    const std::size_t dash = line.find(" - ");
    if (dash == std::string::npos) continue;
    std::istringstream tail(line.substr(dash + 3));
    std::string type, source;
    tail >> type >> source;
    return source;
  }
  return {};
}

}  // namespace

ImagePathVerdict CheckImagePath(const ImageSource& source, const ImageDestination& destination) {
  if (destination.onSource) return ImagePathVerdict::kOnSource;
  if (destination.fileSystemName.find("FAT32") != std::string::npos) {
    if (source.bytes > kFat32FileLimit) return ImagePathVerdict::kFat32TooLarge;
  } else if (destination.fileSystemName.find("FAT") != std::string::npos && source.bytes > kFatFileLimit) {
    return ImagePathVerdict::kFatTooLarge;
  }
  // Exactly as much free space as the image needs is refused: the folder
  // entry and the file system's own bookkeeping need room too.
  if (destination.freeKnown && destination.freeBytes <= source.bytes) return ImagePathVerdict::kNoSpace;
  return ImagePathVerdict::kAccepted;
}

ImageDestination DescribeImageDestination(const std::string& outputPath, const ImageSource& source) {
  ImageDestination destination;
  std::error_code ec;
  fs::path folder = fs::absolute(outputPath, ec).parent_path();
  struct stat where {};
  if (::stat(folder.c_str(), &where) != 0) return destination;

  struct stat from {};
  if (!source.devicePath.empty() && ::stat(source.devicePath.c_str(), &from) == 0) {
    if (S_ISBLK(from.st_mode)) {
      destination.onSource = source.wholeDisk ? DiskOfDevice(where.st_dev) == from.st_rdev
                                              : where.st_dev == from.st_rdev;
    } else {
      // An image file as the source: only the file itself is off limits.
      struct stat target {};
      destination.onSource = ::stat(outputPath.c_str(), &target) == 0 && target.st_dev == from.st_dev &&
                             target.st_ino == from.st_ino;
    }
  }

  struct statfs kind {};
  if (::statfs(folder.c_str(), &kind) == 0) {
    if (kind.f_type == kMsdosMagic) {
      // FAT16 and FAT32 share the magic; the boot sector tells them apart.
      // When it cannot be read (no permission), vfat is taken for FAT32, the
      // common case.
      std::string name;
      const std::string device = MountSourceOf(where.st_dev);
      destination.fileSystemName = !device.empty() && ProbeFileSystemName(device, &name) == 0 ? name : "FAT32";
      for (char& c : destination.fileSystemName)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
    } else if (kind.f_type == kNtfsMagic) {
      destination.fileSystemName = "NTFS";
    } else if (kind.f_type == kExt4Magic) {
      destination.fileSystemName = "EXT4";
    } else {
      destination.fileSystemName = "OTHER";
    }
  }
  struct statvfs space {};
  if (::statvfs(folder.c_str(), &space) == 0) {
    destination.freeKnown = true;
    destination.freeBytes = static_cast<uint64_t>(space.f_bavail) * space.f_frsize;
  }
  return destination;
}

}  // namespace pellmoor::app
