#pragma once
// A lock file per scanned source, below the ScanLog folder, so that two
// processes never scan one source at once (one would restart or resume the
// other's saved deep scan under it). Advisory (flock): it goes with the
// process, however that ends. The source itself is never opened for it.

#include <cstdint>
#include <string>

namespace pellmoor {

// What a lock names: an image file scanned from byte 0, or an area of a disk.
struct SourceArea {
  bool isImage = false;
  std::string imagePath;  // images
  int disk = -1;          // disk areas: disk table number, start and count in sectors
  uint64_t start = 0;
  uint64_t count = 0;
};

// The same text for the same source in every process: the image's canonical
// path, or the disk's device (an attached image's file) with start and count.
std::string SourceLockKey(const SourceArea& area);

class FileLock {
 public:
  FileLock() = default;
  ~FileLock() { Release(); }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // kErrorSuccess, kErrorBusy when another process holds it, or the status of
  // creating the lock file. Waits only when told to.
  int Take(const std::string& lockPath, bool wait);
  void Release();
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// The lock file of a source below a ScanLog folder.
std::string SourceLockPath(const std::string& scanLogFolder, const SourceArea& area);

}  // namespace pellmoor
