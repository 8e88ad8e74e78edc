/*
 * Turns SIGINT into a cancel flag that a scan polls through InterruptRequested, and draws scan
 * progress on stderr. ProgressLine::Update throttles output: on a terminal it redraws one bar in
 * place, otherwise it prints whole lines for logs. Finish ends an open bar line, and the
 * destructor calls it.
 */
#include "cli/progress.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>

#include "engine/text_format.h"
#include "platform/codepage.h"
#include "platform/os_file.h"

namespace pellmoor::cli {

namespace {

// Atomic because the signal handler writes it while the scanning code reads it.
std::atomic<bool> g_interrupted{false};

extern "C" void OnInterrupt(int) {
  // The first Ctrl-C finds the flag false and only sets it. A second finds it already true,
  // restores the default action and raises SIGINT again, ending the process.
  if (g_interrupted.exchange(true)) {
    std::signal(SIGINT, SIG_DFL);
    std::raise(SIGINT);
  }
}

constexpr int kBarWidth = 30;
constexpr uint64_t kPlainLineIntervalMs = 5000;

}  // namespace

void InstallInterruptHandler() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
}

bool InterruptRequested() { return g_interrupted.load(); }
void ResetInterruptForTesting() { g_interrupted = false; }

ProgressLine::ProgressLine(std::string label, uint32_t sectorSize)
    : label_(std::move(label)), terminal_(::isatty(STDERR_FILENO) == 1), sectorSize_(sectorSize) {}

ProgressLine::~ProgressLine() { Finish(); }

void ProgressLine::Update(int percent, int secondsLeft, uint64_t sectorsDone,
                          uint64_t sectorsTotal, uint64_t filesFound) {
  const uint64_t now = TickMs();
  // The rate baseline is taken at the first update that has a sector total, so sectors done before
  // it are left out of the rate.
  if (sectorsTotal && !rateStarted_) {
    rateStarted_ = true;
    rateStartMs_ = now;
    rateStartSectors_ = sectorsDone;
  }
  if (!terminal_) {
    // Plain lines for logs: on every tenth percent, at most one per 5 s otherwise.
    const bool step = percent / 10 != lastPercent_ / 10 || percent == 100;
    if (!step && now - lastPrintMs_ < kPlainLineIntervalMs) return;
    // Even on a step, an unchanged percent such as a repeated 100 is not printed again within 5 s.
    if (percent == lastPercent_ && now - lastPrintMs_ < kPlainLineIntervalMs) return;
  } else if (percent == lastPercent_ && now - lastPrintMs_ < 200) {
    return;
  }
  lastPercent_ = percent;
  lastPrintMs_ = now;

  std::string text = label_ + " ";
  if (terminal_) {
    // For example, 45 % fills 45 * 30 / 100 = 13 cells with '#' and 17 with '.'.
    const int filled = percent * kBarWidth / 100;
    text += "[" + std::string(filled, '#') + std::string(kBarWidth - filled, '.') + "] ";
  }
  text += std::to_string(percent) + "%";
  // These guards prevent division by zero elapsed time and underflow of the sector difference.
  if (rateStarted_ && now > rateStartMs_ && sectorsDone >= rateStartSectors_) {
    // For example, 200000 sectors of 512 bytes make 102.4 MB; over 10000 ms that prints 10.2 MB/s.
    const double megabytes = double(sectorsDone - rateStartSectors_) * sectorSize_ / 1e6;
    char rate[32];
    std::snprintf(rate, sizeof rate, "  %.1f MB/s", megabytes * 1000.0 / double(now - rateStartMs_));
    text += rate;
  }
  if (sectorsTotal)
    text += "  " + std::to_string(sectorsDone) + "/" + std::to_string(sectorsTotal) + " sectors";
  if (filesFound) text += "  " + std::to_string(filesFound) + " files";
  text += "  remaining " +
          (secondsLeft < 0 ? std::string("--") : Utf16ToUtf8(FormatDuration(secondsLeft)));
  if (terminal_) {
    // \r returns to the start of the line and \033[K erases the rest of a longer earlier bar.
    std::fprintf(stderr, "\r%s\033[K", text.c_str());
    // Only the terminal form leaves the line unended; plain lines already end with a newline.
    open_ = true;
  } else {
    std::fprintf(stderr, "%s\n", text.c_str());
  }
  std::fflush(stderr);
}

void ProgressLine::Finish() {
  if (open_) {
    std::fputc('\n', stderr);
    open_ = false;
  }
}

}  // namespace pellmoor::cli
