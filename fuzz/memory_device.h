#pragma once
// A device held in memory for the fuzz targets: the bytes go into a memfd so
// that detectors and size rules read them through the ordinary sector reader.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "storage/sector_reader.h"

namespace pellmoor::fuzz {

class MemoryDevice {
 public:
  MemoryDevice() {
    fd_ = memfd_create("pellmoor-fuzz-device", MFD_CLOEXEC);
    if (fd_ < 0) std::abort();
  }
  // Replaces the contents; the reader sees whole sectors of sectorSize.
  SectorReader Load(const uint8_t* data, size_t size, uint32_t sectorSize) {
    if (ftruncate(fd_, 0) != 0) std::abort();
    size_t done = 0;
    while (done < size) {
      const ssize_t n = pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
      if (n <= 0) std::abort();
      done += static_cast<size_t>(n);
    }
    SectorReader reader;
    reader.handle = fd_;
    reader.totalSectors = size / sectorSize;
    return reader;
  }

 private:
  int fd_ = -1;
};

}  // namespace pellmoor::fuzz
