#pragma once
// Copying a range of a disk's sectors into an image file.

#include <cstdint>
#include <string>

#include "platform/os_file.h"

namespace pellmoor {

// Progress of a copy: percent 0..100, sectors done and total, seconds left
// (-1 until the first estimate). 0 goes on; any other value stops the copy
// and becomes its result.
using ImageCopyCallback = int (*)(void* context, int percent, uint64_t sectorsDone,
                                  uint64_t totalSectors, int secondsLeft);

struct ImageCopyJob {
  uint64_t startSector = 0;
  uint64_t sectorCount = 0;  // 0 = the whole disk, replaced when prepared
  uint32_t sectorSize = 512;
  OsHandle device = kInvalidHandle;
  OsHandle output = kInvalidHandle;
  ImageCopyCallback callback = nullptr;
  void* context = nullptr;
};

// Opens disk n read-only and the output file for writing (truncated, so the
// finished image holds exactly the copied sectors). On failure the handles
// that were opened stay in the job for the caller to close.
int PrepareImageCopy(ImageCopyJob* job, const std::string& outputPath, int diskNumber,
                     uint64_t startSector, uint64_t sectorCount, void* callbackContext);

// Prepares and runs the copy; the job's callback must be set beforehand.
// Returns 0, a status, or the callback's non-zero result. Both handles are
// closed in every case; a partial image stays for the caller to keep or delete.
int RunImageCopy(ImageCopyJob* job, int diskNumber, uint64_t startSector, uint64_t sectorCount,
                 const std::string& outputPath, void* callbackContext);

}  // namespace pellmoor
