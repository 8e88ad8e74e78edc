/*
 * Opens a raw disk or an image file read-only into a SectorReader whose totalSectors bounds every
 * later ReadSectors call, then reads whole sectors in pieces of bounded size and closes the
 * handle. One of the two open functions must run before ReadSectors, since a zero bound refuses
 * any read of one or more sectors. ReadWholeFile reads plain bytes from a handle's current
 * position and does not use that bound.
 */
#include "storage/sector_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/disk_table.h"
#include "platform/os_error.h"

namespace pellmoor {

int OpenDiskReader(SectorReader* reader, int diskNumber) {
  // Zeroed first, so a reader whose open fails part way refuses every read of one or more sectors.
  reader->totalSectors = 0;
  std::string device;
  if (int status = ResolveDevicePath(PhysicalDrivePath(diskNumber), &device)) return status;
  if (int status = OpenSourceReadOnly(device, &reader->handle)) return status;
  DeviceGeometry geometry;
  if (int status = QueryDeviceGeometry(reader->handle, &geometry)) return status;
  uint64_t length = 0;
  // The device length wins over geometry; a zero bytesPerSector is skipped so it cannot divide.
  // For example, 1,000,204,886,016 bytes / 512 gives 1,953,525,168 sectors.
  if (QueryDeviceLength(reader->handle, &length) == kErrorSuccess && geometry.bytesPerSector)
    reader->totalSectors = length / geometry.bytesPerSector;
  // Fallback when the length is not answered: whole cylinders only, for example 121601 * 255 * 63
  // = 1,953,520,065 sectors.
  if (reader->totalSectors == 0)
    reader->totalSectors =
        geometry.cylinders * geometry.tracksPerCylinder * geometry.sectorsPerTrack;
  return kErrorSuccess;
}

int OpenImageReader(const std::string& imagePath, SectorReader* reader) {
  reader->totalSectors = 0;
  if (int status = OpenSourceReadOnly(imagePath, &reader->handle)) return status;
  uint64_t length = 0;
  if (int status = QueryDeviceLength(reader->handle, &length)) return status;
  // Always counted in 512-byte units, and any tail shorter than 512 bytes is dropped: a 1000-byte
  // file gives 1.
  reader->totalSectors = length / 512;
  return kErrorSuccess;
}

int ReadSectors(uint32_t count, const SectorReader& reader, void* buffer, uint64_t start,
                uint32_t sectorSize, uint32_t* sectorsRead, uint32_t requestBytes) {
  *sectorsRead = 0;
  // A request smaller than one sector, including 0, falls back to kMaxIoBytes.
  if (requestBytes < sectorSize) requestBytes = kMaxIoBytes;
  // The check compares count with totalSectors - start only after start <= totalSectors holds, so
  // it cannot overflow. With total 100 and start 98, a count of 3 is refused because 3 > 2.
  if (sectorSize == 0 || start > reader.totalSectors || count > reader.totalSectors - start)
    return kErrorInvalidParameter;
  const uint64_t total = static_cast<uint64_t>(count) * sectorSize;
  const uint64_t base = start * sectorSize;
  auto* out = static_cast<unsigned char*>(buffer);
  uint64_t done = 0;
  int status = kErrorSuccess;
  while (done < total) {
    const auto piece = static_cast<uint32_t>(std::min<uint64_t>(requestBytes, total - done));
    uint32_t got = 0;
    // A read may return fewer bytes than asked for; done advances by what arrived, and the loop
    // asks again for the rest.
    status = ReadAt(reader.handle, base + done, out + done, piece, &got);
    done += got;
    if (status) break;
  }
  *sectorsRead = static_cast<uint32_t>(done / sectorSize);
  return status;
}

void CloseReader(OsHandle* handle) { CloseHandle(handle); }

int ReadWholeFile(uint32_t byteCount, OsHandle handle, void* buffer, uint32_t* bytesRead) {
  *bytesRead = 0;
  auto* out = static_cast<unsigned char*>(buffer);
  // A read interrupted by a signal (EINTR) is retried. End of file before byteCount bytes is a
  // fault, and *bytesRead keeps what arrived.
  while (*bytesRead < byteCount) {
    const uint32_t piece = std::min(kMaxIoBytes, byteCount - *bytesRead);
    ssize_t n = ::read(handle, out + *bytesRead, piece);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return kErrorReadFault;
    *bytesRead += static_cast<uint32_t>(n);
  }
  return kErrorSuccess;
}

}  // namespace pellmoor
