#include "cli/source_args.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/disk_table.h"
#include "platform/os_error.h"
#include "platform/os_file.h"
#include "storage/partition_table.h"
#include "storage/sector_reader.h"

namespace pellmoor::cli {

namespace {

namespace fs = std::filesystem;

uint64_t ReadSysNumber(const fs::path& file) {
  std::ifstream in(file);
  uint64_t value = 0;
  in >> value;
  return value;
}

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

// Open once, read-only, so that a missing file or a device without
// permission gets its own message before anything else happens.
int CheckReadable(const std::string& path) {
  OsHandle handle = kInvalidHandle;
  int status = OpenSourceReadOnly(path, &handle);
  CloseHandle(&handle);
  return status;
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
  CloseReader(&reader.handle);
  return status;
}

int ResolveBlockDevice(const std::string& path, ResolvedSource* out, std::string* error) {
  const std::string name = fs::path(path).filename().string();
  const fs::path sysEntry = fs::path("/sys/class/block") / name;
  std::error_code ec;
  const bool isPartition = fs::exists(sysEntry / "partition", ec);
  std::string diskDevice = path;
  if (isPartition) diskDevice = "/dev/" + fs::canonical(sysEntry / "..", ec).filename().string();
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
    uint64_t diskSectors = 0;
    if (int status = DiskSectorSize(options.disk, &out->sectorSize, &diskSectors)) {
      *error = SourceErrorMessage(status, "disk " + std::to_string(options.disk));
      return status;
    }
    out->start = options.start;
    out->count = options.count ? options.count
                               : (options.start < diskSectors ? diskSectors - options.start : 0);
    if (out->start >= diskSectors || out->count > diskSectors - out->start) {
      *error = "the area lies beyond the end of disk " + std::to_string(options.disk) + " (" +
               std::to_string(diskSectors) + " sectors)";
      return kErrorInvalidParameter;
    }
    out->description = "disk " + std::to_string(options.disk);
    return kErrorSuccess;
  }

  if (int status = CheckReadable(options.path)) {
    *error = SourceErrorMessage(status, options.path);
    return status;
  }
  struct stat st {};
  ::stat(options.path.c_str(), &st);
  if (S_ISBLK(st.st_mode)) {
    if (options.partition) {
      *error = "--partition applies to image files; name the partition device instead";
      return kErrorInvalidParameter;
    }
    return ResolveBlockDevice(options.path, out, error);
  }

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
  if (options.partition == 0) {
    out->count = diskSectors;
    return kErrorSuccess;
  }
  if (FindDiskPartition(out->disk, options.partition, &out->start, &out->count) != kErrorSuccess) {
    *error = options.path + " has no partition " + std::to_string(options.partition);
    return kErrorFileNotFound;
  }
  out->description = options.path + " partition " + std::to_string(options.partition);
  return kErrorSuccess;
}

}  // namespace pellmoor::cli
