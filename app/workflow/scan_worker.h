#pragma once
// The scan window's worker: for each target in order, create its engine
// through the factory, begin its history entry (quick) or settle the resume
// question (deep), and scan. A cancel keeps everything found so far.

#include <QString>
#include <functional>
#include <vector>

#include "app/scan_target.h"
#include "app/workflow/worker.h"
#include "recovery/engine_factory.h"

namespace pellmoor::app {

struct ScanProgress {
  int percent = 0;  // already scaled
  int secondsLeft = -1;
  uint64_t sectorsDone = 0;
  uint64_t sectorsTotal = 0;
  uint64_t filesFound = 0;
};

// Why no engine could be made for a target.
enum class EngineFailure : int {
  kUnreadable = 0,      // the area could not be read
  kUnrecognised,        // no file system the quick scan reads
  kDeepUnavailable,     // the deep scan is not part of this build
};

class ScanWorker : public Worker {
  Q_OBJECT

 public:
  ScanWorker(std::vector<ScanTarget*> targets, ScanMode mode, QObject* parent = nullptr);
  // Run() uses this object's members: the thread ends before they go.
  ~ScanWorker() override { StopAndJoin(); }

  // Asked on the UI thread, with the worker waiting and no lock held, when a
  // deep engine found a saved scan of its area: true resumes it.
  void SetResumeQuestion(std::function<bool()> askResume) { askResume_ = std::move(askResume); }

  ScanProgress TakeProgress() { return progress_.Take(); }
  bool cancelled() const { return cancelled_; }
  bool engineFailed() const { return engineFailed_; }
  // The history folders of the quick scans, for removing their logs later.
  const std::vector<std::u16string>& historyFolders() const { return historyFolders_; }

 signals:
  void StageChanged(int targetIndex);
  void ProgressPosted();
  // No engine for this target: the window closes with "failed"; later
  // targets are not scanned and no scan-finished message follows.
  void EngineFailed(int targetIndex, pellmoor::app::EngineFailure failure, int status);
  // After the last target, or after a cancel.
  void ScanFinished();

 protected:
  void Run() override;

 private:
  static int OnProgress(void* context, int percent, int scale, int secondsLeft, uint64_t sectorsDone,
                        uint64_t sectorsTotal, uint64_t filesFound);
  bool AskResume();

  std::vector<ScanTarget*> targets_;
  ScanMode mode_;
  std::function<bool()> askResume_;
  LatestValue<ScanProgress> progress_;
  bool cancelled_ = false;
  bool engineFailed_ = false;
  std::vector<std::u16string> historyFolders_;
};

}  // namespace pellmoor::app
