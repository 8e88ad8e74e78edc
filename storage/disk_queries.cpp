/*
 * Answers size, free-space and file-system-name questions by resolving a disk number or drive
 * letter to a device path and querying it. Each function returns the first non-zero status it
 * meets.
 */
#include "storage/disk_queries.h"

#include <algorithm>

#include "platform/codepage.h"
#include "platform/disk_table.h"
#include "platform/mounts.h"
#include "platform/os_error.h"
#include "platform/os_file.h"

namespace pellmoor {

namespace {
constexpr std::size_t kFileSystemNameChars = 32;
}

int GetImageFileSize(const std::string& path, uint64_t* size) {
  OsHandle handle = kInvalidHandle;
  if (int status = OpenSourceReadOnly(path, &handle)) return status;
  int status = QueryDeviceLength(handle, size);
  // The handle is closed whether or not the length query succeeded; the status returned is the
  // query's own.
  CloseHandle(&handle);
  return status;
}

int GetDiskLengthBytes(uint64_t* size, int diskNumber) {
  std::string device;
  if (int status = ResolveDevicePath(PhysicalDrivePath(diskNumber), &device)) return status;
  // A disk is sized like an image file, by opening its resolved device path read-only.
  return GetImageFileSize(device, size);
}

int GetVolumeFreeBytes(char16_t driveLetter, uint64_t* freeBytes) {
  std::string device;
  if (int status = ResolveDevicePath(VolumePath(driveLetter), &device)) return status;
  const std::string mountPoint = FindMountPoint(device);
  // A device with no mount point has no free space to report.
  if (mountPoint.empty()) return kErrorPathNotFound;
  return MountFreeBytes(mountPoint, freeBytes);
}

int GetFileSystemName(char16_t* nameBuffer, char16_t driveLetter) {
  std::string device;
  if (int status = ResolveDevicePath(VolumePath(driveLetter), &device)) return status;
  std::string name;
  if (int status = ProbeFileSystemName(device, &name)) return status;
  const std::u16string wide = Utf8ToUtf16(name);
  // At most 31 characters are kept so the terminator fits the 32-character buffer; a 40-character
  // name keeps its first 31.
  const std::size_t n = std::min(wide.size(), kFileSystemNameChars - 1);
  std::copy_n(wide.begin(), n, nameBuffer);
  nameBuffer[n] = 0;
  return kErrorSuccess;
}

}  // namespace pellmoor
