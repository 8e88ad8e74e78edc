/*
 * Allocates a carving session's buffers on first request and reads whole sectors for a candidate
 * file through the source's reader.
 */
#include "signatures/carve_source.h"

#include "platform/os_error.h"

namespace pellmoor {

uint8_t* CarvingSession::WorkBuffer() {
  if (!work_) work_.reset(new uint8_t[kCarvingWorkBufferBytes]);
  return work_.get();
}

uint8_t* CarvingSession::DetectorScratch() {
  if (!scratch_) scratch_.reset(new uint8_t[kDetectorScratchBytes]);
  return scratch_.get();
}

int CarveSource::Read(uint64_t sector, uint32_t count, uint8_t* buffer, uint32_t capacity,
                      uint32_t* bytesRead) const {
  *bytesRead = 0;
  // The product is taken in 64 bits: 200 sectors of 512 bytes need 102400 bytes of capacity.
  if (count == 0 || sectorSize == 0 || static_cast<uint64_t>(count) * sectorSize > capacity)
    return kErrorInvalidParameter;
  uint32_t sectorsRead = 0;
  const int status = ReadSectors(count, reader, buffer, sector, sectorSize, &sectorsRead);
  *bytesRead = sectorsRead * sectorSize;
  return status;
}

}  // namespace pellmoor
