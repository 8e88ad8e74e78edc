/*
 * Wraps POSIX file and block-device calls, with a file descriptor as OsHandle and OsError statuses
 * as results. Sources are opened read-only; when permission is denied, OpenSourceReadOnly takes a
 * copy of a descriptor kept through UDisks2. Output files and the program's own files are opened
 * for writing. Geometry and length come from block-device ioctls, or from the file size for an
 * image. Times move between Unix seconds and FILETIMEs through kFileTimeUnixEpoch.
 */
#include "platform/os_file.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/hdreg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "platform/os_error.h"
#include "platform/udisks_access.h"

namespace pellmoor {

namespace {
constexpr uint64_t kFileTimeUnixEpoch = 116444736000000000ULL;  // 1970-01-01 in 100 ns since 1601
}

int OpenSourceReadOnly(const std::string& path, OsHandle* handle) {
  *handle = kInvalidHandle;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    const int status = LastOsError();
    // A disk the user may not open may have been handed over by UDisks2.
    if (status == kErrorAccessDenied && OpenKeptDescriptor(path, handle) == kErrorSuccess)
      return kErrorSuccess;
    return status;
  }
  struct stat st {};
  // Opening a folder read-only succeeds, so a directory is refused here as access denied. st
  // starts zeroed, so a failed fstat is never taken for a directory and reports errno instead.
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    int status = S_ISDIR(st.st_mode) ? kErrorAccessDenied : LastOsError();
    ::close(fd);
    return status;
  }
  *handle = fd;
  return kErrorSuccess;
}

int OpenOutputFile(const std::string& path, OsHandle* handle) {
  *handle = kInvalidHandle;
  // O_TRUNC empties an existing file; new files get mode 0644 less the umask.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return LastOsError();
  *handle = fd;
  return kErrorSuccess;
}

int OpenReadWriteFile(const std::string& path, OsHandle* handle) {
  *handle = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  return *handle < 0 ? LastOsError() : kErrorSuccess;
}

void CloseHandle(OsHandle* handle) {
  // Calling it again on the same handle does nothing, since the handle is marked invalid after the
  // first close.
  if (*handle != kInvalidHandle) {
    ::close(*handle);
    *handle = kInvalidHandle;
  }
}

uint32_t DeviceSectorBytes(OsHandle handle) {
  DeviceGeometry geometry;
  // A failed query and a reported sector size of 0 both fall back to 512.
  if (QueryDeviceGeometry(handle, &geometry) == kErrorSuccess && geometry.bytesPerSector)
    return geometry.bytesPerSector;
  return 512;
}

int QueryDeviceGeometry(OsHandle handle, DeviceGeometry* geometry) {
  struct stat st {};
  if (::fstat(handle, &st) != 0) return LastOsError();
  if (!S_ISBLK(st.st_mode)) {
    geometry->bytesPerSector = 512;
    geometry->tracksPerCylinder = 255;
    geometry->sectorsPerTrack = 63;
    // An image gets a made-up geometry: cylinders = size / 8,225,280, so a 1 GiB image
    // (1,073,741,824 bytes) gives 130.
    geometry->cylinders = static_cast<uint64_t>(st.st_size) / (255ULL * 63 * 512);
    return kErrorSuccess;
  }
  int sectorSize = 0;
  // Without the sector size there is no geometry, so a failure here ends the query.
  if (::ioctl(handle, BLKSSZGET, &sectorSize) != 0) return LastOsError();
  geometry->bytesPerSector = static_cast<uint32_t>(sectorSize);
  struct hd_geometry geo {};
  // Heads and sectors must be nonzero; otherwise the classic 255 x 63 layout is used.
  if (::ioctl(handle, HDIO_GETGEO, &geo) == 0 && geo.heads && geo.sectors) {
    geometry->tracksPerCylinder = geo.heads;
    geometry->sectorsPerTrack = geo.sectors;
    geometry->cylinders = geo.cylinders;
  } else {
    geometry->tracksPerCylinder = 255;
    geometry->sectorsPerTrack = 63;
    uint64_t bytes = 0;
    if (::ioctl(handle, BLKGETSIZE64, &bytes) == 0 && sectorSize > 0)
      geometry->cylinders = bytes / sectorSize / (255ULL * 63);
  }
  return kErrorSuccess;
}

void AdviseSequentialReading(OsHandle handle) {
  if (handle != kInvalidHandle) ::posix_fadvise(handle, 0, 0, POSIX_FADV_SEQUENTIAL);
}

int QueryDeviceLength(OsHandle handle, uint64_t* bytes) {
  struct stat st {};
  if (::fstat(handle, &st) != 0) return LastOsError();
  if (S_ISBLK(st.st_mode)) {
    // st_size does not give a block device's length, so the kernel is asked.
    if (::ioctl(handle, BLKGETSIZE64, bytes) != 0) return LastOsError();
    return kErrorSuccess;
  }
  *bytes = static_cast<uint64_t>(st.st_size);
  return kErrorSuccess;
}

int ReadAt(OsHandle handle, uint64_t offset, void* buffer, uint32_t bytes, uint32_t* got) {
  *got = 0;
  auto* out = static_cast<unsigned char*>(buffer);
  while (*got < bytes) {
    // pread reads at offset + got without moving the file position, and the loop goes on after
    // short reads.
    ssize_t n = ::pread(handle, out + *got, bytes - *got, static_cast<off_t>(offset + *got));
    if (n < 0 && errno == EINTR) continue;
    // End of file before all bytes arrive, and any error other than EINTR, become kErrorReadFault;
    // *got keeps what did arrive.
    if (n <= 0) return kErrorReadFault;
    *got += static_cast<uint32_t>(n);
  }
  return kErrorSuccess;
}

int WriteAll(OsHandle handle, const void* buffer, uint32_t bytes) {
  const auto* in = static_cast<const unsigned char*>(buffer);
  uint32_t done = 0;
  while (done < bytes) {
    ssize_t n = ::write(handle, in + done, bytes - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return LastOsError();
    // A write that takes nothing is counted as a fault, because retrying it would loop forever.
    if (n == 0) return kErrorWriteFault;
    done += static_cast<uint32_t>(n);
  }
  return kErrorSuccess;
}

int WriteAllAt(OsHandle handle, uint64_t offset, const void* buffer, std::size_t bytes) {
  const auto* in = static_cast<const unsigned char*>(buffer);
  while (bytes > 0) {
    // Each pass moves in, offset and bytes on by what pwrite took, so short writes continue where
    // they stopped.
    const ssize_t n = ::pwrite(handle, in, bytes, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return LastOsError();
    if (n == 0) return kErrorWriteFault;
    in += n;
    offset += static_cast<uint64_t>(n);
    bytes -= static_cast<std::size_t>(n);
  }
  return kErrorSuccess;
}

int ReadWholeFile(OsHandle handle, std::string* content) {
  uint64_t size = 0;
  if (int status = QueryDeviceLength(handle, &size)) return status;
  try {
    // A length too large to allocate becomes kErrorNotEnoughMemory instead of an exception.
    content->assign(size, '\0');
  } catch (const std::bad_alloc&) {
    return kErrorNotEnoughMemory;
  }
  // Read in pieces: ReadAt counts bytes in 32 bits.
  for (uint64_t done = 0; done < size;) {
    // Pieces of at most 1 GiB (1 << 30): a 3.5 GiB file is read as 1, 1, 1 and 0.5 GiB.
    const auto piece = static_cast<uint32_t>(std::min<uint64_t>(size - done, 1u << 30));
    uint32_t got = 0;
    if (int status = ReadAt(handle, done, content->data() + done, piece, &got)) return status;
    // Adding the whole piece is correct because ReadAt returns an error unless all of it arrived.
    done += piece;
  }
  return kErrorSuccess;
}

int TruncateFile(OsHandle handle, uint64_t bytes) {
  return ::ftruncate(handle, static_cast<off_t>(bytes)) == 0 ? kErrorSuccess : LastOsError();
}

int CreateFolderWithParents(const std::string& folder) {
  // An empty path is success and touches nothing.
  if (folder.empty()) return kErrorSuccess;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // An error is ignored when the folder exists as a directory afterwards; a file in its place is
  // reported.
  if (ec && !std::filesystem::is_directory(folder)) return ErrorFromErrno(ec.value());
  return kErrorSuccess;
}

int FileLastWriteTime(const std::string& path, uint64_t* fileTime) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return LastOsError();
  *fileTime = UnixToFileTime(st.st_mtim.tv_sec, static_cast<uint32_t>(st.st_mtim.tv_nsec));
  return kErrorSuccess;
}

int SetFileTimes(OsHandle handle, uint64_t accessed, uint64_t modified) {
  auto toTimespec = [](uint64_t fileTime) {
    timespec t{};
    // A FILETIME of 0 becomes UTIME_OMIT, so futimens leaves that time as it is.
    if (fileTime == 0) {
      t.tv_nsec = UTIME_OMIT;
      return t;
    }
    t.tv_sec = static_cast<time_t>(FileTimeToUnixSeconds(fileTime));
    // The part below one second, in 100 ns units, becomes nanoseconds: a remainder of 123 gives
    // 12,300 ns.
    t.tv_nsec = static_cast<long>(fileTime % 10000000ULL) * 100;
    return t;
  };
  const timespec times[2] = {toTimespec(accessed), toTimespec(modified)};
  return ::futimens(handle, times) == 0 ? kErrorSuccess : LastOsError();
}

uint64_t UnixToFileTime(int64_t seconds, uint32_t nanoseconds) {
  // Example: 1 s and 250 ns give kFileTimeUnixEpoch + 10,000,000 + 2; anything below 100 ns is
  // dropped.
  return kFileTimeUnixEpoch + static_cast<uint64_t>(seconds) * 10000000ULL + nanoseconds / 100;
}

int64_t FileTimeToUnixSeconds(uint64_t fileTime) {
  // Whole seconds only: kFileTimeUnixEpoch + 25,000,000 gives 2.
  return static_cast<int64_t>(fileTime / 10000000ULL) -
         static_cast<int64_t>(kFileTimeUnixEpoch / 10000000ULL);
}

std::string RoamingAppDataFolder() {
  // XDG_DATA_HOME counts only when it is an absolute path; an empty or relative value is ignored.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') return xdg;
  const char* home = std::getenv("HOME");
  // With HOME unset or empty, the folder is /tmp/.local/share.
  return std::string(home && *home ? home : "/tmp") + "/.local/share";
}

uint64_t TickMs() {
  using namespace std::chrono;
  // A steady clock does not jump when the wall clock is set, so differences between two readings
  // stay true.
  return static_cast<uint64_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::tm LocalTimeNow() {
  std::time_t now = std::time(nullptr);
  std::tm tm {};
  // localtime_r fills the local tm instead of shared static storage.
  localtime_r(&now, &tm);
  return tm;
}

}  // namespace pellmoor
