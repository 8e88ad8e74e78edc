#pragma once
// Other programs run by argument vector (never through a shell), each in a
// process group of its own, so that it and everything it starts can be ended
// together without touching any other process of the same name.

#include <sys/types.h>

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace pellmoor {

struct ChildOptions {
  bool captureOutput = true;   // standard output on a pipe; else /dev/null
  bool mergeErrors = false;    // standard error to the same pipe; else /dev/null
};

// One started program. Its process id stays reserved for us until it has
// been reaped, so ending it by id or by its group can never hit a stranger.
// Start, End and the exit queries may be called from different threads; only
// one thread reads the output.
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();  // ends the program's group if it still runs
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // argv[0] is looked up on PATH when it holds no "/". Returns 0 or a status
  // (2 when the program does not exist).
  int Start(const std::vector<std::string>& argv, const ChildOptions& options = {});

  pid_t Id() const { return pid_; }

  // Waits up to waitMs for output and appends what arrived, at most maxBytes.
  // Returns kChildOutputOpen, or kChildOutputClosed once the pipe reached its
  // end (or output was not captured).
  int ReadOutput(int waitMs, std::string* out, std::size_t maxBytes);

  // True once the program has ended; it is not reaped yet.
  bool HasExited();

  // Stops reading: closes our end of its output pipe.
  void StopReading() { CloseOutput(); }

  // True once End has run (the program was ended or reaped by us).
  bool WasEnded();

  // Sends SIGKILL to the program's own group (what is left of the program
  // and whatever it started), then reaps it. Safe to call more than once.
  void End();

  // After End: the program's exit code, or kChildKilled when a signal ended it.
  int ExitCode();

 private:
  void CloseOutput();

  std::mutex mutex_;
  pid_t pid_ = -1;
  bool reaped_ = false;
  int exitCode_ = -1;
  int outputFd_ = -1;
};

inline constexpr int kChildOutputOpen = 0;
inline constexpr int kChildOutputClosed = 1;
inline constexpr int kChildKilled = -1;

struct ChildLimits {
  int timeoutMs = 6100;                      // the whole run, start to end
  std::size_t outputCap = 4u * 1024 * 1024;  // bytes kept of its output
};

struct ChildResult {
  int exitCode = kChildKilled;
  bool timedOut = false;
  bool outputCapped = false;  // the program was ended because it said too much
  std::string output;
};

// Runs a program to its end within the limits. A program that outlives the
// time limit or fills the output cap is ended with its group. Returns 0 when
// it ran (whatever its exit code), kErrorTimeout when it had to be ended for
// time, or the status of a failed start.
int RunChild(const std::vector<std::string>& argv, const ChildOptions& options,
             const ChildLimits& limits, ChildResult* result);

// True when the program can be found (PATH lookup when it holds no "/").
bool ProgramExists(const std::string& program);

}  // namespace pellmoor
