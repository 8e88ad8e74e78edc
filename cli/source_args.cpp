/*
 * Turns the SOURCE arguments into a ResolvedSource. The source can be a disk number with an
 * optional sector range, a block device located through sysfs as a whole disk or a partition, or
 * an image file. The image file is kept as an image, or attached as a disk when a partition or
 * disk area is wanted. ResolveSource attaches the --attach images before anything else and opens
 * device and file sources once through CheckReadable, which may ask UDisks2. Each failure returns
 * a status with a one-line message in *error.
 */
#include "cli/source_args.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include <filesystem>
#include <fstream>

#include "platform/disk_table.h"
#include "platform/os_error.h"
#include "platform/os_file.h"
#include "platform/udisks_access.h"
#include "storage/partition_table.h"
#include "storage/sector_reader.h"

namespace pellmoor::cli {

namespace {

namespace fs = std::filesystem;

// A missing or unparsable file reads as 0.
uint64_t ReadSysNumber(const fs::path& file) {
  std::ifstream in(file);
  uint64_t value = 0;
  in >> value;
  return value;
}

// A disk's number is its index in ListDiskTable, matched by exact device path.
int DiskNumberOfDevice(const std::string& devicePath, int* disk) {
  const auto table = ListDiskTable();
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (table[i].devicePath == devicePath) {
      *disk = static_cast<int>(i);
      return kErrorSuccess;
    }
  }
  return kErrorFileNotFound;
}

int OpenAndClose(const std::string& path) {
  OsHandle handle = kInvalidHandle;
  int status = OpenSourceReadOnly(path, &handle);
  // The handle is closed whatever the open returned; only the status is kept.
  CloseHandle(&handle);
  return status;
}

// Open once, read-only, so that a missing file or a device without
// permission gets its own message before anything else happens. A denied
// open asks UDisks2 once when that is allowed; from then on every open of
// the path gets the descriptor it handed over.
int CheckReadable(const std::string& path, const std::string& what, bool askUdisks,
                  std::string* error) {
  int status = OpenAndClose(path);
  // Any UDisks2 answer other than success or refusal keeps the first denied status, which gets the
  // generic denied message below.
  if (status == kErrorAccessDenied && askUdisks) {
    const int answer = AskUdisksToReadDevice(path);
    // The open is retried only after UDisks2 has handed over a descriptor.
    if (answer == kErrorSuccess) status = OpenAndClose(path);
    if (answer == kErrorAccessDenied) {
      *error = "permission denied: " + what +
               " (UDisks2 refused to open it for reading, or the password was cancelled)";
      return status;
    }
  }
  if (status != kErrorSuccess) *error = SourceErrorMessage(status, what);
  return status;
}

// The disk a partition device belongs to (the engines read a partition
// through its disk); any other path as it is.
std::string DiskDeviceOf(const std::string& path) {
  struct stat st {};
  // A path that cannot be stat'ed, or that is not a block device, comes back unchanged.
  if (::stat(path.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) return path;
  const fs::path sysEntry = fs::path("/sys/class/block") / fs::path(path).filename();
  std::error_code ec;
  // Only partitions have a "partition" attribute in their sysfs entry.
  if (!fs::exists(sysEntry / "partition", ec)) return path;
  // The parent of a partition's sysfs entry is its disk, so /dev/sdb1 resolves to /dev/sdb.
  return "/dev/" + fs::canonical(sysEntry / "..", ec).filename().string();
}

int DiskSectorSize(int disk, uint32_t* sectorSize, uint64_t* sectors) {
  SectorReader reader;
  int status = OpenDiskReader(&reader, disk);
  DeviceGeometry geometry;
  if (status == kErrorSuccess) status = QueryDeviceGeometry(reader.handle, &geometry);
  if (status == kErrorSuccess) {
    *sectorSize = geometry.bytesPerSector ? geometry.bytesPerSector : 512;
    *sectors = reader.totalSectors;
  }
  // The reader is closed on failure as well as on success.
  CloseReader(&reader.handle);
  return status;
}

int ResolveBlockDevice(const std::string& path, ResolvedSource* out, std::string* error) {
  const fs::path sysEntry = fs::path("/sys/class/block") / fs::path(path).filename();
  const std::string diskDevice = DiskDeviceOf(path);
  // The path is a partition exactly when DiskDeviceOf mapped it to another device.
  const bool isPartition = diskDevice != path;
  if (DiskNumberOfDevice(diskDevice, &out->disk) != kErrorSuccess) {
    *error = path + " is not a disk of this machine";
    return kErrorFileNotFound;
  }
  uint64_t diskSectors = 0;
  if (int status = DiskSectorSize(out->disk, &out->sectorSize, &diskSectors)) {
    *error = SourceErrorMessage(status, path);
    return status;
  }
  out->description = path;
  if (!isPartition) {
    out->start = 0;
    out->count = diskSectors;
    return kErrorSuccess;
  }
  // sysfs gives partition start and size in 512-byte units whatever the sector size.
  const uint64_t units = out->sectorSize / 512;
  out->start = ReadSysNumber(sysEntry / "start") / units;
  out->count = ReadSysNumber(sysEntry / "size") / units;
  return kErrorSuccess;
}

}  // namespace

bool InDesktopSessionAsUser() {
  // Root never asks UDisks2.
  if (::geteuid() == 0) return false;
  for (const char* variable : {"WAYLAND_DISPLAY", "DISPLAY"})
    if (const char* value = std::getenv(variable); value && *value) return true;
  const char* session = std::getenv("XDG_SESSION_TYPE");
  return session && (std::strcmp(session, "x11") == 0 || std::strcmp(session, "wayland") == 0);
}

std::string SourceErrorMessage(int status, const std::string& what) {
  switch (status) {
    case kErrorFileNotFound:
    case kErrorPathNotFound:
      return "no such file or device: " + what;
    case kErrorAccessDenied:
      return "permission denied: " + what + " (reading a disk needs root: try sudo)";
    default:
      return what + ": " + ErrorMessage(status);
  }
}

int AttachImages(const std::vector<std::string>& images, std::string* error) {
  for (const auto& image : images) {
    int disk = -1;
    // Stops at the first image that fails, returning its status.
    if (int status = AttachDiskImage(image, &disk)) {
      *error = SourceErrorMessage(status, image);
      return status;
    }
  }
  return kErrorSuccess;
}

int ResolveSource(const SourceOptions& options, bool asDiskArea, ResolvedSource* out,
                  std::string* error) {
  *out = ResolvedSource{};
  if (int status = AttachImages(options.attach, error)) return status;
  if (options.disk >= 0) {
    out->disk = options.disk;
    const auto table = ListDiskTable();
    // A disk number outside the table skips the open check; DiskSectorSize then reports its
    // failure.
    if (static_cast<std::size_t>(options.disk) < table.size()) {
      if (int status = CheckReadable(table[options.disk].devicePath,
                                     "disk " + std::to_string(options.disk), options.askUdisks, error))
        return status;
    }
    uint64_t diskSectors = 0;
    if (int status = DiskSectorSize(options.disk, &out->sectorSize, &diskSectors)) {
      *error = SourceErrorMessage(status, "disk " + std::to_string(options.disk));
      return status;
    }
    out->start = options.start;
    // A count of 0 means the rest of the disk. For example, start 200 on a 1000-sector disk gives
    // 800; a start past the end gives 0 and fails the check below.
    out->count = options.count ? options.count
                               : (options.start < diskSectors ? diskSectors - options.start : 0);
    // Comparing count with diskSectors - start avoids the overflow that start + count could
    // produce.
    if (out->start >= diskSectors || out->count > diskSectors - out->start) {
      *error = "the area lies beyond the end of disk " + std::to_string(options.disk) + " (" +
               std::to_string(diskSectors) + " sectors)";
      return kErrorInvalidParameter;
    }
    out->description = "disk " + std::to_string(options.disk);
    return kErrorSuccess;
  }

  // A partition device is checked by opening its disk, since the engines read it through the disk.
  if (int status = CheckReadable(DiskDeviceOf(options.path), options.path, options.askUdisks, error))
    return status;
  struct stat st {};
  ::stat(options.path.c_str(), &st);
  // --partition is rejected here because a partition of a device is named by its own device path.
  if (S_ISBLK(st.st_mode)) {
    if (options.partition) {
      *error = "--partition applies to image files; name the partition device instead";
      return kErrorInvalidParameter;
    }
    return ResolveBlockDevice(options.path, out, error);
  }

  // An image without --partition, outside the image command, is scanned as a file from byte 0.
  if (options.partition == 0 && !asDiskArea) {
    out->isImage = true;
    out->imagePath = options.path;
    out->description = options.path;
    return kErrorSuccess;
  }
  if (int status = AttachDiskImage(options.path, &out->disk)) {
    *error = SourceErrorMessage(status, options.path);
    return status;
  }
  uint64_t diskSectors = 0;
  DiskSectorSize(out->disk, &out->sectorSize, &diskSectors);
  out->description = options.path;
  // The whole attached image is the area, starting at sector 0.
  if (options.partition == 0) {
    out->count = diskSectors;
    return kErrorSuccess;
  }
  // FindDiskPartition supplies the partition's start and count in the attached disk's sectors.
  if (FindDiskPartition(out->disk, options.partition, &out->start, &out->count) != kErrorSuccess) {
    *error = options.path + " has no partition " + std::to_string(options.partition);
    return kErrorFileNotFound;
  }
  out->description = options.path + " partition " + std::to_string(options.partition);
  return kErrorSuccess;
}

}  // namespace pellmoor::cli
