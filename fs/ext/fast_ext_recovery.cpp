/*
 * Keeps the area for ext volumes without reading from it. OpenImage stores only the drive letter.
 * OpenDisk stores the range and drive letter and holds the physical drive open read-only. The
 * counting, path and free-range answers all report nothing found.
 */
#include "fs/ext/fast_ext_recovery.h"

#include "platform/disk_table.h"
#include "platform/os_error.h"

namespace pellmoor {

CFastExtRecovery::~CFastExtRecovery() { CloseHandle(&device_); }

int CFastExtRecovery::OpenImage(const char16_t*, char16_t driveLetter) {
  driveLetter_ = driveLetter;
  return kErrorSuccess;
}

int CFastExtRecovery::OpenDisk(int diskNumber, uint64_t startSector, uint64_t sectorCount,
                               char16_t driveLetter) {
  startSector_ = startSector;
  sectorCount_ = sectorCount;
  driveLetter_ = driveLetter;
  // Closing first means a second OpenDisk replaces the earlier handle rather than leaving it open
  // beside the new one.
  CloseHandle(&device_);
  std::string device;
  if (int status = ResolveDevicePath(PhysicalDrivePath(diskNumber), &device)) return status;
  return OpenSourceReadOnly(device, &device_);
}

int CFastExtRecovery::CountFiles(const FileEntryRecord*, int, uint32_t* count) {
  if (count) *count = 0;
  return kErrorSuccess;
}

int CFastExtRecovery::GetEntryPath(const FileEntryRecord*, char16_t* path, int pathChars) {
  if (path && pathChars > 0) path[0] = 0;
  return kErrorSuccess;
}

int CFastExtRecovery::NextFreeRange(uint64_t*, uint64_t* sectorCount) {
  return AnswerNoFreeRange(sectorCount);
}

}  // namespace pellmoor
