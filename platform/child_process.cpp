/*
 * Runs other programs by posix_spawnp, each as the leader of its own process group, with its
 * output optionally on a pipe. Start spawns and records pid_ and outputFd_. ReadOutput and
 * HasExited are then polled, and End kills the group and reaps, which sets reaped_ and exitCode_.
 * RunChild drives this sequence under a deadline and an output cap, polling in slices of at most
 * kIdlePollMs. mutex_ guards the process fields but not outputFd_, which only the reading thread
 * touches.
 */
#include "platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/os_error.h"

extern char** environ;

namespace pellmoor {

namespace {

// ReadOutput never takes more than this many bytes in one call, whatever maxBytes allows.
constexpr std::size_t kReadPiece = 64 * 1024;
constexpr int kIdlePollMs = 20;

// Spawn attributes: a new process group led by the child, default signal
// dispositions and an empty mask, whatever the caller had set for itself.
class SpawnAttributes {
 public:
  SpawnAttributes() {
    posix_spawnattr_init(&attr_);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr_, &all);
    posix_spawnattr_setsigmask(&attr_, &none);
    posix_spawnattr_setpgroup(&attr_, 0);
    posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF |
                                         POSIX_SPAWN_SETSIGMASK);
  }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attr_); }
  const posix_spawnattr_t* get() const { return &attr_; }

 private:
  posix_spawnattr_t attr_;
};

class FileActions {
 public:
  FileActions() { posix_spawn_file_actions_init(&actions_); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

}  // namespace

ChildProcess::~ChildProcess() {
  End();
  CloseOutput();
}

int ChildProcess::Start(const std::vector<std::string>& argv, const ChildOptions& options) {
  if (argv.empty() || argv[0].empty()) return kErrorInvalidParameter;
  std::lock_guard<std::mutex> lock(mutex_);
  if (pid_ > 0) return kErrorBusy;

  int pipeFds[2] = {-1, -1};
  // O_CLOEXEC keeps both ends out of the child; the dup2 file action gives the child an stdout
  // copy without that flag.
  if (options.captureOutput && pipe2(pipeFds, O_CLOEXEC) != 0) return LastOsError();

  FileActions actions;
  // Standard input is always /dev/null, so a program that waits for input reads end-of-file
  // instead of hanging.
  posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (options.captureOutput)
    posix_spawn_file_actions_adddup2(actions.get(), pipeFds[1], STDOUT_FILENO);
  else
    posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  if (options.captureOutput && options.mergeErrors)
    posix_spawn_file_actions_adddup2(actions.get(), pipeFds[1], STDERR_FILENO);
  else
    posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, "/dev/null", O_WRONLY, 0);

  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  SpawnAttributes attributes;
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, args[0], actions.get(), attributes.get(), args.data(), environ);
  // The parent's write end must be closed, or read would never see end-of-file after the child and
  // its descendants close theirs.
  if (pipeFds[1] >= 0) close(pipeFds[1]);
  if (rc != 0) {
    if (pipeFds[0] >= 0) close(pipeFds[0]);
    return ErrorFromErrno(rc);
  }
  pid_ = pid;
  reaped_ = false;
  // Until End reaps the child, ExitCode reports kChildKilled.
  exitCode_ = kChildKilled;
  outputFd_ = pipeFds[0];
  return kErrorSuccess;
}

int ChildProcess::ReadOutput(int waitMs, std::string* out, std::size_t maxBytes) {
  if (outputFd_ < 0) return kChildOutputClosed;
  pollfd p{outputFd_, POLLIN, 0};
  // A negative waitMs is clamped to 0, which makes this a non-blocking check.
  const int ready = poll(&p, 1, std::max(0, waitMs));
  if (ready <= 0) return kChildOutputOpen;  // nothing yet, or interrupted
  if (maxBytes == 0) return kChildOutputOpen;
  char piece[kReadPiece];
  const ssize_t got = read(outputFd_, piece, std::min(maxBytes, sizeof piece));
  if (got > 0) {
    out->append(piece, static_cast<std::size_t>(got));
    return kChildOutputOpen;
  }
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return kChildOutputOpen;
  // A read of 0 bytes means every writer has closed the pipe; any other error also ends reading.
  CloseOutput();
  return kChildOutputClosed;
}

bool ChildProcess::HasExited() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (pid_ <= 0 || reaped_) return true;
  siginfo_t info{};
  // WNOWAIT leaves it a zombie: its id stays ours until End reaps it.
  if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return true;
  // si_pid stays 0 while the child still runs; a waitid failure counts as exited, so callers do
  // not wait forever.
  return info.si_pid != 0;
}

void ChildProcess::End() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (pid_ <= 0 || reaped_) return;
  // The group id is the child's own id, which cannot be reused before the
  // reap below, so this reaches only the child and what it started.
  kill(-pid_, SIGKILL);
  int status = 0;
  pid_t r;
  do {
    r = waitpid(pid_, &status, 0);
  } while (r < 0 && errno == EINTR);
  reaped_ = true;
  // A child that exited by itself before the kill keeps its own status, because the zombie's
  // status survives SIGKILL.
  exitCode_ = (r == pid_ && WIFEXITED(status)) ? WEXITSTATUS(status) : kChildKilled;
}

bool ChildProcess::WasEnded() {
  std::lock_guard<std::mutex> lock(mutex_);
  return reaped_;
}

int ChildProcess::ExitCode() {
  std::lock_guard<std::mutex> lock(mutex_);
  return reaped_ ? exitCode_ : kChildKilled;
}

void ChildProcess::CloseOutput() {
  if (outputFd_ >= 0) close(outputFd_);
  outputFd_ = -1;
}

int RunChild(const std::vector<std::string>& argv, const ChildOptions& options,
             const ChildLimits& limits, ChildResult* result) {
  *result = ChildResult{};
  ChildProcess child;
  if (int status = child.Start(argv, options)) return status;

  using Clock = std::chrono::steady_clock;
  // The deadline covers the whole run; with the default 6100 ms and no output, the loop makes
  // about 305 passes of 20 ms.
  const auto deadline = Clock::now() + std::chrono::milliseconds(limits.timeoutMs);
  bool outputOpen = options.captureOutput;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      result->timedOut = true;
      break;
    }
    const int slice = static_cast<int>(std::min<long long>(left, kIdlePollMs));
    if (outputOpen) {
      // Room is the part of outputCap still free; reaching 0 ends the loop, and End below then
      // kills the program, so a capped run still returns success.
      const std::size_t room = limits.outputCap - std::min(limits.outputCap, result->output.size());
      if (room == 0) {
        result->outputCapped = true;
        break;
      }
      const std::size_t before = result->output.size();
      outputOpen = child.ReadOutput(slice, &result->output, room) == kChildOutputOpen;
      // A program that has ended and left its output with something it
      // started is done for us: what it wrote is in the pipe already.
      if (outputOpen && result->output.size() == before && child.HasExited()) break;
    } else {
      if (child.HasExited()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(slice));
    }
  }
  // End runs on every path out of the loop, so a program over its time or output limit is killed
  // along with its group.
  child.End();
  result->exitCode = child.ExitCode();
  return result->timedOut ? kErrorTimeout : kErrorSuccess;
}

bool ProgramExists(const std::string& program) {
  if (program.empty()) return false;
  if (program.find('/') != std::string::npos) return access(program.c_str(), X_OK) == 0;
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  // Using <= lets an empty last entry be checked: "/usr/bin:" tries /usr/bin and then ".", since
  // an empty PATH entry means the current directory.
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = end > start ? dirs.substr(start, end - start) : ".";
    if (access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace pellmoor
