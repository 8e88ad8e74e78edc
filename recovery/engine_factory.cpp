#include "recovery/engine_factory.h"

#include <unistd.h>

#include <vector>

#include "fs/ext/fast_ext_recovery.h"
#include "fs/ntfs/fast_ntfs_recovery.h"
#include "fs/exfat/fast_exfat_recovery.h"
#include "fs/fat/fast_fat_recovery.h"
#include "platform/codepage.h"
#include "platform/disk_table.h"
#include "platform/os_error.h"
#include "platform/os_file.h"
#include "recovery/professional_recovery.h"
#include "storage/area_open.h"

namespace pellmoor {

namespace {

// The one place where each engine plugs in. Engines that have not landed yet
// give null, which callers report as "not available".
std::unique_ptr<IFileRecoveryParse> MakeEngine(FileSystemKind kind, ScanMode mode) {
  // A deep scan reads the whole area whatever it holds, so even an area no
  // file system is recognised in gets the coordinator.
  if (mode == kScanDeep) return std::make_unique<CProfessionalRecovery>();
  switch (kind) {
    case FileSystemKind::kNtfs: return std::make_unique<CFastNtfsRecovery>();
    case FileSystemKind::kFat: return std::make_unique<CFastFatRecovery>();
    case FileSystemKind::kExt: return std::make_unique<CFastExtRecovery>();
    case FileSystemKind::kExfat: return std::make_unique<CFastExfatRecovery>();
    case FileSystemKind::kUnrecognised: return nullptr;
  }
  return nullptr;
}

// Reads the first 16 KiB of the area and classifies it.
AreaProbe ProbeArea(OsHandle handle, uint64_t offset) {
  AreaProbe probe;
  std::vector<uint8_t> head(kAreaHeadBytes);
  uint32_t got = 0;
  probe.status = ReadAt(handle, offset, head.data(), kAreaHeadBytes, &got);
  if (probe.status == kErrorSuccess) probe.kind = ClassifyArea(head);
  return probe;
}

// Data the page cache still holds for a mounted volume reaches the disk
// before it is read raw. Read-only descriptors may be synced.
void FlushVolume(char16_t driveLetter) {
  if (driveLetter == 0) return;
  std::string device;
  if (ResolveDevicePath(VolumePath(driveLetter), &device) != kErrorSuccess) return;
  OsHandle volume = kInvalidHandle;
  if (OpenSourceReadOnly(device, &volume) != kErrorSuccess) return;
  ::fsync(volume);
  CloseHandle(&volume);
}

void Report(AreaProbe* out, const AreaProbe& probe) {
  if (out) *out = probe;
}

}  // namespace

std::unique_ptr<IFileRecoveryParse> CreateEngineForDisk(int diskNumber, uint64_t startSector,
                                                        uint64_t sectorCount,
                                                        char16_t driveLetter, ScanMode mode,
                                                        AreaProbe* probeOut) {
  AreaProbe probe;
  std::string devicePath;
  OsHandle device = kInvalidHandle;
  probe.status = ResolveDevicePath(PhysicalDrivePath(diskNumber), &devicePath);
  if (probe.status == kErrorSuccess) probe.status = OpenSourceReadOnly(devicePath, &device);
  if (probe.status != kErrorSuccess) {
    Report(probeOut, probe);
    return nullptr;
  }
  FlushVolume(driveLetter);
  const uint32_t sectorSize = AreaSectorBytes(device);
  probe = ProbeArea(device, startSector * sectorSize);
  CloseHandle(&device);
  Report(probeOut, probe);
  if (probe.status != kErrorSuccess) return nullptr;

  auto engine = MakeEngine(probe.kind, mode);
  if (engine) engine->OpenDisk(diskNumber, startSector, sectorCount, driveLetter);
  return engine;
}

std::unique_ptr<IFileRecoveryParse> CreateEngineForImage(const std::u16string& imagePath,
                                                         char16_t driveLetter, ScanMode mode,
                                                         AreaProbe* probeOut) {
  AreaProbe probe;
  OsHandle file = kInvalidHandle;
  probe.status = OpenSourceReadOnly(Utf16ToUtf8(imagePath), &file);
  if (probe.status == kErrorSuccess) {
    probe = ProbeArea(file, 0);
    CloseHandle(&file);
  }
  Report(probeOut, probe);
  if (probe.status != kErrorSuccess) return nullptr;

  auto engine = MakeEngine(probe.kind, mode);
  if (engine) engine->OpenImage(imagePath.c_str(), driveLetter);
  return engine;
}

}  // namespace pellmoor
