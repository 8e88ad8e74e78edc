#include "app/workflow/scan_worker.h"

#include <QMetaObject>

#include "app/workflow/target_letter.h"
#include "platform/os_error.h"

namespace pellmoor::app {

ScanWorker::ScanWorker(std::vector<ScanTarget*> targets, pellmoor::ScanMode mode,
                       QObject* parent)
    : Worker(parent), targets_(std::move(targets)), mode_(mode) {}

bool ScanWorker::AskResume() {
  if (!askResume_) return true;
  bool resume = true;
  // The question is a window: it is asked on the UI thread while this thread waits.
  QMetaObject::invokeMethod(
      this, [&] { resume = askResume_(); }, Qt::BlockingQueuedConnection);
  return resume;
}

// False when the target got no engine (the window then closes as failed).
bool ScanWorker::ScanOne(ScanTarget& target, int index) {
  target.engine.reset();
  // The session holds the source's lock while it scans; the window refuses a
  // source that another process is scanning instead of waiting for it.
  ScanSession session;
  ScanSession::Callbacks callbacks;
  callbacks.progress = [this](const ScanProgressReport& report) {
    if (Stopping()) return false;
    if (progress_.Post(report)) emit ProgressPosted();
    return true;
  };
  callbacks.askResume = [this](const SavedDeepScan&) {
    return AskResume() ? ResumeAnswer::kResume : ResumeAnswer::kStartOver;
  };
  session.SetCallbacks(std::move(callbacks));
  ScanSession::Request request;
  request.mode = mode_;
  const int status = session.Open(ScanSourceOf(target), request, &failure_);
  if (!session.engine()) {
    engineFailed_ = true;
    emit EngineFailed(index, failure_, status);
    return false;
  }
  cancelled_ = session.Scan() == kStatusCancelled;
  const ScanNotes& notes = session.notes();
  notes_.unreadableSectors += notes.unreadableSectors;
  AppendNotes(&notes_.rebuildNotes, notes.rebuildNotes);
  if (std::u16string folder = session.TakeHistoryFolder(); !folder.empty()) historyFolders_.push_back(folder);
  target.engine = session.TakeEngine();
  return true;
}

void ScanWorker::Run() {
  for (std::size_t i = 0; i < targets_.size(); ++i) {
    emit StageChanged(static_cast<int>(i));
    if (!ScanOne(*targets_[i], static_cast<int>(i))) return;
    if (cancelled_) break;
  }
  emit ScanFinished();
}

}  // namespace pellmoor::app
