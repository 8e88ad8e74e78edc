#pragma once
// Progress on stderr (a bar on a terminal, plain lines otherwise) and Ctrl-C
// as the cancel button.

#include <cstdint>
#include <string>

namespace pellmoor::cli {

// Ctrl-C sets the cancel flag once; a second Ctrl-C ends the program at once.
void InstallInterruptHandler();
bool InterruptRequested();
void ResetInterruptForTesting();

class ProgressLine {
 public:
  // sectorSize turns sectors into the MB/s of a deep scan.
  explicit ProgressLine(std::string label, uint32_t sectorSize = 512);
  ~ProgressLine();

  // secondsLeft < 0: not estimated yet. Counts of 0 total are not shown.
  void Update(int percent, int secondsLeft, uint64_t sectorsDone, uint64_t sectorsTotal,
              uint64_t filesFound = 0);
  // Ends the bar's line so that messages start on a fresh one.
  void Finish();

 private:
  std::string label_;
  bool terminal_;
  bool open_ = false;
  int lastPercent_ = -1;
  uint64_t lastPrintMs_ = 0;
  uint32_t sectorSize_;
  // The rate counts from the first sector count seen in this run (a resumed
  // scan starts with sectors done earlier).
  bool rateStarted_ = false;
  uint64_t rateStartMs_ = 0;
  uint64_t rateStartSectors_ = 0;
};

}  // namespace pellmoor::cli
