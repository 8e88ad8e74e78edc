#include "app/workflow/recovery_folder_check.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "platform/os_error.h"

namespace pellmoor::app {

RecoveryFolderCheck CheckRecoveryFolder(const std::string& folder, uint64_t bytesNeeded) {
  RecoveryFolderCheck check;
  // Asking for permission bits says nothing about a read-only medium or a
  // full one: a real file tells.
  const std::string probe = folder + "/.pellmoor-write-check-" + std::to_string(::getpid());
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    check.verdict = RecoveryFolderVerdict::kNotWritable;
    check.osError = LastOsError();
    return check;
  }
  ::close(fd);
  ::unlink(probe.c_str());
  struct statvfs space {};
  if (::statvfs(folder.c_str(), &space) != 0) return check;
  check.freeBytes = uint64_t{space.f_bavail} * space.f_frsize;
  if (check.freeBytes < bytesNeeded) check.verdict = RecoveryFolderVerdict::kNoSpace;
  return check;
}

}  // namespace pellmoor::app
