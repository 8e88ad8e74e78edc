/*
 * Copies a range of a physical disk's sectors into an output file, reporting progress through a
 * callback. PrepareImageCopy resolves the disk, reads its geometry and length, checks the range
 * and opens the output. RunImageCopy calls it, then reads and writes pieces of at most
 * kMaxIoBytes, keeping only whole sectors, and closes both handles on each exit. A non-zero
 * callback result stops the copy and becomes its status.
 */
#include "storage/image_copy.h"

#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "platform/disk_table.h"
#include "platform/os_error.h"
#include "storage/sector_reader.h"

namespace pellmoor {

namespace {

constexpr uint64_t kEstimateIntervalMs = 5000;

// True when path names the very file or device that handle reads: writing the
// image over its own source would destroy what is being recovered.
bool IsSameFile(const std::string& path, OsHandle handle) {
  struct stat out {}, in {};
  if (::stat(path.c_str(), &out) != 0 || ::fstat(handle, &in) != 0) return false;
  // For a block device, st_rdev names the disk itself, so two device nodes for the same disk still
  // match. For files, device and inode identify them. A failed stat, such as an output not yet
  // created, counts as different.
  if (S_ISBLK(in.st_mode)) return S_ISBLK(out.st_mode) && out.st_rdev == in.st_rdev;
  return out.st_dev == in.st_dev && out.st_ino == in.st_ino;
}

}  // namespace

int PrepareImageCopy(ImageCopyJob* job, const std::string& outputPath, int diskNumber,
                     uint64_t startSector, uint64_t sectorCount, void* callbackContext) {
  job->startSector = startSector;
  job->sectorCount = sectorCount;
  // The sector size is set before anything can fail, so an early return still leaves a usable size
  // in the job.
  job->sectorSize = 512;
  job->context = callbackContext;

  std::string device;
  if (int status = ResolveDevicePath(PhysicalDrivePath(diskNumber), &device)) return status;
  if (int status = OpenSourceReadOnly(device, &job->device)) return status;
  DeviceGeometry geometry;
  if (int status = QueryDeviceGeometry(job->device, &geometry)) return status;
  // A geometry reporting zero bytes per sector falls back to 512.
  job->sectorSize = geometry.bytesPerSector ? geometry.bytesPerSector : 512;

  uint64_t diskSectors = 0;
  if (uint64_t length = 0; QueryDeviceLength(job->device, &length) == kErrorSuccess)
    diskSectors = length / job->sectorSize;
  // When the length query fails or gives zero sectors, the cylinder, head and sector product is
  // used; for example, 1000 × 255 × 63 is 16,065,000 sectors.
  if (diskSectors == 0)
    diskSectors = geometry.cylinders * geometry.tracksPerCylinder * geometry.sectorsPerTrack;
  // A count of zero means the whole disk. The range test below compares the count with diskSectors
  // minus start rather than adding the two, so large values cannot wrap past it.
  if (job->sectorCount == 0) job->sectorCount = diskSectors;
  // A range past the end of the disk could only end in a read fault half-way.
  if (job->startSector > diskSectors || job->sectorCount > diskSectors - job->startSector)
    return kErrorInvalidParameter;

  // This check comes before the output is opened, because opening truncates the file and would
  // already wipe the source.
  if (IsSameFile(outputPath, job->device)) return kErrorAccessDenied;
  return OpenOutputFile(outputPath, &job->output);
}

int RunImageCopy(ImageCopyJob* job, int diskNumber, uint64_t startSector, uint64_t sectorCount,
                 const std::string& outputPath, void* callbackContext) {
  // Each return after this point goes through finish, so neither handle outlives the call.
  auto finish = [job](int status) {
    CloseHandle(&job->device);
    CloseHandle(&job->output);
    return status;
  };
  // The buffer is allocated first, so a shortage returns before any disk is opened.
  std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[kMaxIoBytes]);
  if (!buffer) return finish(kErrorNotEnoughMemory);
  const uint64_t startMs = TickMs();
  uint64_t lastEstimateMs = startMs;
  int secondsLeft = -1;

  if (int status = PrepareImageCopy(job, outputPath, diskNumber, startSector, sectorCount,
                                    callbackContext))
    return finish(status);

  const uint64_t totalBytes = job->sectorCount * job->sectorSize;
  const uint64_t sourceOffset = job->startSector * job->sectorSize;
  uint64_t doneBytes = 0;
  while (doneBytes < totalBytes) {
    const auto piece = static_cast<uint32_t>(std::min<uint64_t>(kMaxIoBytes, totalBytes - doneBytes));
    uint32_t got = 0;
    int readStatus = ReadAt(job->device, sourceOffset + doneBytes, buffer.get(), piece, &got);
    // Keep the whole sectors that did arrive before a failure.
    const uint32_t whole = got - got % job->sectorSize;
    if (whole > 0)
      if (int status = WriteAll(job->output, buffer.get(), whole)) return finish(status);
    doneBytes += whole;
    if (readStatus) return finish(kErrorReadFault);

    const uint64_t now = TickMs();
    if (now - lastEstimateMs >= kEstimateIntervalMs) {
      // Every five seconds, speed is bytes done per elapsed second, with both held at 1 or more.
      // For example, 600 MB in 60 s gives 10 MB/s, so 400 MB left is 40 s, capped to the int
      // range.
      const uint64_t seconds = std::max<uint64_t>(1, (now - startMs) / 1000);
      const uint64_t speed = std::max<uint64_t>(1, doneBytes / seconds);
      secondsLeft = static_cast<int>(std::min<uint64_t>((totalBytes - doneBytes) / speed, INT32_MAX));
      lastEstimateMs = now;
    }
    if (job->callback) {
      // The callback runs after every piece, while secondsLeft only changes at each estimate.
      const int percent = static_cast<int>(doneBytes * 100 / totalBytes);
      if (int result = job->callback(job->context, percent, doneBytes / job->sectorSize,
                                     job->sectorCount, secondsLeft))
        return finish(result);
    }
  }
  return finish(kErrorSuccess);
}

}  // namespace pellmoor
