/*
 * Turns a source into a lock file path and holds an flock on that file. SourceLockKey builds a
 * text key from a canonical image path, or from the disk's resolved device with start and count.
 * SourceLockPath hashes the key with 64-bit FNV-1a into a 16-hex-digit name under locks/. FileLock
 * keeps the descriptor open while the lock is held; closing it releases the lock.
 */
#include "recovery/source_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "platform/disk_table.h"
#include "platform/os_error.h"

namespace pellmoor {

namespace {

std::string CanonicalPath(const std::string& path) {
  std::error_code ec;
  const auto canonical = std::filesystem::weakly_canonical(path, ec);
  // When weakly_canonical fails, the lexically normalised absolute path is used instead.
  return ec ? std::filesystem::absolute(path).lexically_normal().string() : canonical.string();
}

// FNV-1a: a short, stable file name for a key of any length.
uint64_t KeyHash(const std::string& key) {
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : key) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

}  // namespace

std::string SourceLockKey(const SourceArea& area) {
  if (area.isImage) return "image:" + CanonicalPath(area.imagePath);
  std::string device;
  // An unresolved device falls back to the disk table number in the key.
  if (ResolveDevicePath(PhysicalDrivePath(area.disk), &device) != kErrorSuccess)
    device = "disk" + std::to_string(area.disk);
  else
    device = CanonicalPath(device);
  return "disk:" + device + ":" + std::to_string(area.start) + ":" + std::to_string(area.count);
}

std::string SourceLockPath(const std::string& scanLogFolder, const SourceArea& area) {
  char name[32];
  std::snprintf(name, sizeof name, "%016llx.lock",
                static_cast<unsigned long long>(KeyHash(SourceLockKey(area))));
  return scanLogFolder + "/locks/" + name;
}

int FileLock::Take(const std::string& lockPath, bool wait) {
  // Any lock already held is released first, so a failed Take leaves nothing held.
  Release();
  std::error_code ec;
  // An error creating the folder is ignored here; open then reports the failure.
  std::filesystem::create_directories(std::filesystem::path(lockPath).parent_path(), ec);
  const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return LastOsError();
  int result;
  do {
    result = ::flock(fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    // EWOULDBLOCK comes from the non-blocking try and maps to kErrorBusy.
    const int status = errno == EWOULDBLOCK ? kErrorBusy : LastOsError();
    ::close(fd);
    return status;
  }
  fd_ = fd;
  return kErrorSuccess;
}

void FileLock::Release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace pellmoor
