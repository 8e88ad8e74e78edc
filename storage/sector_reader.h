#pragma once
// Whole-sector reads from a raw disk or an image file.

#include <cstdint>
#include <string>

#include "platform/os_file.h"

namespace pellmoor {

struct SectorReader {
  OsHandle handle = kInvalidHandle;
  uint64_t totalSectors = 0;  // reads that would pass this are refused
};

// Reads and writes move at most this much per system call.
inline constexpr uint32_t kMaxIoBytes = 65536;
// File-system tables read whole (an MFT, a FAT) move in requests of up to
// this much: in 64 KiB pieces a large MFT costs thousands of system calls.
inline constexpr uint32_t kMaxTableIoBytes = 4 << 20;

// Opens disk n of the disk table read-only; totalSectors from its length, or
// from its geometry when the length is not answered.
int OpenDiskReader(SectorReader* reader, int diskNumber);

// Opens an image file read-only; totalSectors = size / 512, whatever sector
// size the caller reads with later.
int OpenImageReader(const std::string& imagePath, SectorReader* reader);

// Reads count sectors of sectorSize bytes from start. Returns kErrorInvalidParameter (nothing read)
// for a read past totalSectors, kErrorReadFault for a failed or short read; *sectorsRead
// always tells how many whole sectors arrived. Each system call moves at most
// requestBytes (kMaxIoBytes, or kMaxTableIoBytes for tables read whole).
int ReadSectors(uint32_t count, const SectorReader& reader, void* buffer, uint64_t start,
                uint32_t sectorSize, uint32_t* sectorsRead, uint32_t requestBytes = kMaxIoBytes);

// Idempotent: closes once and marks the handle invalid.
void CloseReader(OsHandle* handle);

// Reads byteCount bytes from the handle's current position in 64 KiB pieces.
int ReadWholeFile(uint32_t byteCount, OsHandle handle, void* buffer, uint32_t* bytesRead);

}  // namespace pellmoor
