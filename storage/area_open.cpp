/*
 * Opens a physical disk or an image file through a SectorReader and records where the area lies.
 * Every failure path closes the reader before returning the status.
 */
#include "storage/area_open.h"

#include "platform/codepage.h"
#include "platform/os_error.h"

namespace pellmoor {

namespace {

constexpr uint32_t kFallbackSectorBytes = 512;

// Any other device size reads as 512; for example, a device reporting 520-byte sectors is
// addressed in 512-byte ones.
bool IsVolumeSectorSize(uint32_t bytes) { return bytes == 512 || bytes == 1024 || bytes == 2048 || bytes == 4096; }

}  // namespace

uint32_t AreaSectorBytes(OsHandle device) {
  DeviceGeometry geometry;
  const bool known = QueryDeviceGeometry(device, &geometry) == kErrorSuccess &&
                     IsVolumeSectorSize(geometry.bytesPerSector);
  // The fallback also covers a failed geometry query.
  return known ? geometry.bytesPerSector : kFallbackSectorBytes;
}

int OpenDiskArea(int diskNumber, SectorReader* reader, uint32_t* sectorBytes) {
  if (int status = OpenDiskReader(reader, diskNumber)) {
    CloseReader(&reader->handle);
    return status;
  }
  *sectorBytes = AreaSectorBytes(reader->handle);
  return kErrorSuccess;
}

int OpenImageArea(const char16_t* imagePath, SectorReader* reader) {
  if (!imagePath) return kErrorInvalidParameter;
  if (int status = OpenImageReader(Utf16ToUtf8(imagePath), reader)) {
    CloseReader(&reader->handle);
    return status;
  }
  return kErrorSuccess;
}

int OpenWholeImageArea(const char16_t* imagePath, SectorReader* reader, OpenedArea* area) {
  int status = OpenImageArea(imagePath, reader);
  // The length is queried only once the image is open, and a failed query closes the reader here.
  // The area's sector size and boot offset keep the values they already held.
  if (status == kErrorSuccess) status = QueryDeviceLength(reader->handle, &area->bytes);
  if (status != kErrorSuccess) CloseReader(&reader->handle);
  return status;
}

int OpenDiskPartArea(int diskNumber, uint64_t start, uint64_t count, SectorReader* reader, OpenedArea* area) {
  int status = OpenDiskArea(diskNumber, reader, &area->sectorBytes);
  if (status != kErrorSuccess) return status;
  area->startSector = start;
  // Both byte values are checked: for example, a start of 2^55 sectors times 512 bytes is 2^64 and
  // wraps, so it is rejected.
  if (__builtin_mul_overflow(start, area->sectorBytes, &area->bootOffset) ||
      __builtin_mul_overflow(count, area->sectorBytes, &area->bytes)) {
    CloseReader(&reader->handle);
    return kErrorInvalidParameter;
  }
  return kErrorSuccess;
}

}  // namespace pellmoor
