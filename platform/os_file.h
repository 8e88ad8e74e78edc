#pragma once
// Raw file and device access of the Linux layer: read-only opens of sources,
// geometry and length queries, file times, folders, clocks.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

namespace pellmoor {

using OsHandle = int;
inline constexpr OsHandle kInvalidHandle = -1;

struct DeviceGeometry {
  uint64_t cylinders = 0;
  uint32_t tracksPerCylinder = 0;
  uint32_t sectorsPerTrack = 0;
  uint32_t bytesPerSector = 0;
};

// Opens a recovery source (device or image) for reading only. The source of a
// recovery is never opened for writing, so read-only media work and nothing
// can be written to them by mistake. Returns 0 or a status.
int OpenSourceReadOnly(const std::string& path, OsHandle* handle);

// Opens (creating if needed) an output file for writing and truncates it.
int OpenOutputFile(const std::string& path, OsHandle* handle);

// Opens (creating if needed) a file of our own for reading and writing,
// keeping what it holds: the scan logs and their companion files.
int OpenReadWriteFile(const std::string& path, OsHandle* handle);

// Closes once and marks the handle invalid.
void CloseHandle(OsHandle* handle);

// Geometry: for a block device from BLKSSZGET and HDIO_GETGEO, for a regular
// file 512-byte sectors on the classic 255 heads x 63 sectors geometry.
int QueryDeviceGeometry(OsHandle handle, DeviceGeometry* geometry);

// The device's sector size, 512 when it cannot be told: where a start sector
// of the disk becomes a byte offset.
uint32_t DeviceSectorBytes(OsHandle handle);

// Length in bytes: BLKGETSIZE64 for a block device, the size for a file.
int QueryDeviceLength(OsHandle handle, uint64_t* bytes);

// Tells the system that the handle will be read front to back, so that it
// reads further ahead. Only a hint: nothing changes when it is not taken.
void AdviseSequentialReading(OsHandle handle);

// Reads exactly at an absolute offset; *got receives the bytes that arrived.
// Returns 0, or kErrorReadFault when the read failed or ended early.
int ReadAt(OsHandle handle, uint64_t offset, void* buffer, uint32_t bytes, uint32_t* got);

// Writes all bytes at the current position; returns 0 or the status.
int WriteAll(OsHandle handle, const void* buffer, uint32_t bytes);

// Writes all bytes at an absolute offset, the position untouched; 0 or the status.
int WriteAllAt(OsHandle handle, uint64_t offset, const void* buffer, std::size_t bytes);

// The whole content of a file of our own (QueryDeviceLength bytes from 0).
int ReadWholeFile(OsHandle handle, std::string* content);

// Cuts a file of our own to that length.
int TruncateFile(OsHandle handle, uint64_t bytes);

// Creates a folder with all missing parents; one that exists is no error.
int CreateFolderWithParents(const std::string& folder);

// Last-write time of a file as a FILETIME (100 ns since 1601, UTC).
int FileLastWriteTime(const std::string& path, uint64_t* fileTime);

// $XDG_DATA_HOME, or ~/.local/share: where the roaming application data lives.
std::string RoamingAppDataFolder();

// Milliseconds of a steady clock, for rates and estimates.
uint64_t TickMs();

// Broken-down local time of "now".
std::tm LocalTimeNow();

// Gives an open file its last access and last write time (FILETIMEs; 0
// leaves that time as it is).
int SetFileTimes(OsHandle handle, uint64_t accessed, uint64_t modified);

// Converts a Unix time (seconds, nanoseconds) to a FILETIME and back.
uint64_t UnixToFileTime(int64_t seconds, uint32_t nanoseconds);
int64_t FileTimeToUnixSeconds(uint64_t fileTime);

}  // namespace pellmoor
