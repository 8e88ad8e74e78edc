#pragma once
// The scan window's worker: for each target in order, a scan session (the
// source's lock, its engine, the resume question, its history entry) that
// scans it; the engine then stays with the target. A cancel keeps everything
// found so far.

#include <QString>
#include <functional>
#include <vector>

#include "app/workflow/scan_target.h"
#include "app/workflow/worker.h"
#include "recovery/scan_session.h"

namespace pellmoor::app {

using ScanProgress = ScanProgressReport;

class ScanWorker : public Worker {
  Q_OBJECT

 public:
  ScanWorker(std::vector<ScanTarget*> targets, ScanMode mode, QObject* parent = nullptr);
  // Run() uses this object's members: the thread ends before they go.
  ~ScanWorker() override { StopAndJoin(); }

  // Asked on the UI thread, with the worker waiting and no lock held, when a
  // deep engine found an unfinished saved scan of its area: true resumes it.
  void SetResumeQuestion(std::function<bool()> askResume) { askResume_ = std::move(askResume); }

  ScanProgress TakeProgress() { return progress_.Take(); }
  bool cancelled() const { return cancelled_; }
  bool engineFailed() const { return engineFailed_; }
  // Why the failed target has no engine.
  OpenFailure failure() const { return failure_; }
  // The history folders of the quick scans, for removing their logs later.
  const std::vector<std::u16string>& historyFolders() const { return historyFolders_; }
  // What the scans had to say besides their files, summed over the targets.
  const ScanNotes& notes() const { return notes_; }

 signals:
  void StageChanged(int targetIndex);
  void ProgressPosted();
  // No engine for this target: the window closes with "failed"; later
  // targets are not scanned and no scan-finished message follows.
  void EngineFailed(int targetIndex, pellmoor::OpenFailure failure, int status);
  // After the last target, or after a cancel.
  void ScanFinished();

 protected:
  void Run() override;

 private:
  bool AskResume();
  bool ScanOne(ScanTarget& target, int index);

  std::vector<ScanTarget*> targets_;
  ScanMode mode_;
  std::function<bool()> askResume_;
  LatestValue<ScanProgress> progress_;
  bool cancelled_ = false;
  bool engineFailed_ = false;
  OpenFailure failure_ = OpenFailure::kNone;
  std::vector<std::u16string> historyFolders_;
  ScanNotes notes_;
};

}  // namespace pellmoor::app
