#include "app/workflow/scan_worker.h"

#include <QMetaObject>
#include <algorithm>

#include "app/workflow/target_letter.h"
#include "engine/scan_history.h"
#include "recovery/professional_recovery.h"
#include "platform/os_error.h"

namespace pellmoor::app {

ScanWorker::ScanWorker(std::vector<ScanTarget*> targets, pellmoor::ScanMode mode, QObject* parent)
    : Worker(parent), targets_(std::move(targets)), mode_(mode) {}

int ScanWorker::OnProgress(void* context, int percent, int scale, int secondsLeft,
                           uint64_t sectorsDone, uint64_t sectorsTotal, uint64_t filesFound) {
  auto* self = static_cast<ScanWorker*>(context);
  if (self->Stopping()) return kStatusCancelled;
  ScanProgress progress;
  // A deep scan tells its sectors: its part is shown as the whole scan.
  progress.percent = std::clamp(
      sectorsTotal ? static_cast<int>(sectorsDone * 100 / sectorsTotal) : percent * scale / 100, 0, 100);
  progress.secondsLeft = secondsLeft;
  progress.sectorsDone = sectorsDone;
  progress.sectorsTotal = sectorsTotal;
  progress.filesFound = filesFound;
  if (self->progress_.Post(progress)) emit self->ProgressPosted();
  return 0;
}

bool ScanWorker::AskResume() {
  if (!askResume_) return true;
  bool resume = true;
  // The question is a window: it is asked on the UI thread while this thread waits.
  QMetaObject::invokeMethod(
      this, [&] { resume = askResume_(); }, Qt::BlockingQueuedConnection);
  return resume;
}

void ScanWorker::Run() {
  for (std::size_t i = 0; i < targets_.size(); ++i) {
    ScanTarget& target = *targets_[i];
    emit StageChanged(static_cast<int>(i));
    target.engine.reset();

    AreaProbe probe;
    if (target.isImage)
      target.engine = CreateEngineForImage(target.imagePath.toStdU16String(), target.imageNumber, mode_, &probe);
    else
      target.engine = CreateEngineForDisk(target.volume.diskNumber, target.volume.start, target.volume.length,
                                          target.volume.driveLetter, mode_, &probe);
    if (!target.engine) {
      engineFailed_ = true;
      const EngineFailure failure = probe.status != kErrorSuccess ? EngineFailure::kUnreadable
                                    : mode_ == kScanDeep          ? EngineFailure::kDeepUnavailable
                                                                  : EngineFailure::kUnrecognised;
      emit EngineFailed(static_cast<int>(i), failure, probe.status);
      return;
    }

    if (auto* deep = dynamic_cast<CProfessionalRecovery*>(target.engine.get())) {
      // A saved deep scan of this area goes on unless the user starts afresh.
      if (deep->resumeFlag() && !deep->resumeLooksFinished() && !AskResume()) {
        const std::u16string folder(deep->resumeEntry().historyFolder);
        deep->ClearResumeFlag();
        ScanHistory::Instance().RemoveHistoryEntry(folder);
      }
    } else {
      ScanHistory& history = ScanHistory::Instance();
      history.BeginHistoryEntry();
      historyFolders_.push_back(history.CurrentHistoryFolder());
    }

    target.engine->SetScanCallbacks(&ScanWorker::OnProgress, nullptr, this, 100);
    if (target.engine->Scan(nullptr) == kStatusCancelled) {
      cancelled_ = true;
      break;
    }
  }
  emit ScanFinished();
}

}  // namespace pellmoor::app
