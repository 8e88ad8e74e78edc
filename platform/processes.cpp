/*
 * Walks the numeric entries of /proc, skipping this process and processes of other users, and
 * sends SIGTERM to each whose exe link equals the canonical executablePath. It counts signals sent
 * and does not wait for anything to exit.
 */
#include "platform/processes.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace pellmoor {

int EndProcessesRunning(const std::string& executablePath) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // Resolving links here lets the path compare equal to the resolved /proc exe target.
  const fs::path wanted = fs::weakly_canonical(executablePath, ec);
  int ended = 0;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(name));
    if (pid == ::getpid()) continue;
    struct stat st {};
    if (::stat(entry.path().c_str(), &st) != 0 || st.st_uid != ::getuid()) continue;
    std::error_code linkError;
    const fs::path exe = fs::read_symlink(entry.path() / "exe", linkError);
    if (linkError || exe != wanted) continue;
    if (::kill(pid, SIGTERM) == 0) ++ended;
  }
  return ended;
}

}  // namespace pellmoor
