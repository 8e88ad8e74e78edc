/*
 * Runs one scan of one source. Open takes the history turn and the source lock, then builds the
 * engine for an image or a disk area. Scan settles any saved deep scan, routes the engine's
 * progress and start notices to the front end's Callbacks, runs the engine and collects its notes.
 * The static handlers get the session back as their context pointer. Open must succeed before
 * Scan; without an engine, including after TakeEngine, Scan returns kErrorNotReady.
 */
#include "recovery/scan_session.h"

#include <algorithm>

#include "engine/scan_history.h"
#include "platform/codepage.h"
#include "platform/os_error.h"
#include "platform/os_file.h"

namespace pellmoor {

// With sectors known, the percent is their share: 250 of 1000 sectors gives 25, whatever percent
// says. With sectorsTotal 0, the engine's percent is rescaled by scale: percent 60 at scale 50
// gives 30.
int WholeScanPercent(int percent, int scale, uint64_t sectorsDone, uint64_t sectorsTotal) {
  // A deep scan tells its sectors: its part is shown as the whole scan.
  const int shown = sectorsTotal ? static_cast<int>(sectorsDone * 100 / sectorsTotal) : percent * scale / 100;
  // The clamp keeps the report within 0-100, even when sectorsDone passes sectorsTotal.
  return std::clamp(shown, 0, 100);
}

ScanSession::~ScanSession() {
  engine_.reset();  // closes the scan log before its folder goes
  // Only a quick scan's folder is held here; after TakeHistoryFolder it is empty and nothing is
  // removed.
  if (!historyFolder_.empty()) ScanHistory::Instance().RemoveHistoryEntry(historyFolder_);
}

int ScanSession::Open(const ScanSource& source, const Request& request, OpenFailure* failure,
                      AreaProbe* probe) {
  request_ = request;
  *failure = OpenFailure::kNone;
  AreaProbe seen;
  // The local probe is used when the caller passes none, so the failure branch below can always
  // read probe->status.
  if (!probe) probe = &seen;
  // The lock is taken before the history is first read.
  const std::string scanLogFolder = ScanLogFolderBelow(RoamingAppDataFolder());
  if (request.takeTurnsOnHistory) {
    const std::string turn = scanLogFolder + "/cli.lock";
    // Only a busy first try tells the front end and then waits; a history turn is waited for even
    // without waitForSource.
    if (historyTurn_.Take(turn, false) == kErrorBusy) {
      if (callbacks_.waiting) callbacks_.waiting(false);
      historyTurn_.Take(turn, true);
    }
  }
  const std::string lockPath = SourceLockPath(scanLogFolder, source.area);
  int status = sourceLock_.Take(lockPath, false);
  if (status == kErrorBusy && request.waitForSource) {
    // waiting(true) tells the front end the wait is for the source, not for the history.
    if (callbacks_.waiting) callbacks_.waiting(true);
    status = sourceLock_.Take(lockPath, true);
  }
  if (status == kErrorBusy) {
    *failure = OpenFailure::kSourceBusy;
    return kErrorBusy;
  }
  // A lock that cannot be made (a read-only home) does not stop the scan.

  const SourceArea& area = source.area;
  if (area.isImage)
    engine_ = CreateEngineForImage(Utf8ToUtf16(area.imagePath), source.driveLetter, request.mode, probe);
  else
    engine_ = CreateEngineForDisk(area.disk, area.start, area.count, source.driveLetter, request.mode, probe);
  // A failed probe read means kUnreadable. Otherwise a deep scan, or a quick scan of a recognised
  // file system, is kNotAvailable. Only a quick scan of an unrecognised area is kUnrecognised.
  if (!engine_) {
    *failure = probe->status != kErrorSuccess    ? OpenFailure::kUnreadable
               : request.mode == kScanDeep ||
                       probe->kind != FileSystemKind::kUnrecognised ? OpenFailure::kNotAvailable
                                                                    : OpenFailure::kUnrecognised;
    // The probe's own error is passed on when there is one; otherwise the missing engine is
    // kErrorNotSupported.
    return probe->status != kErrorSuccess ? probe->status : kErrorNotSupported;
  }
  // deep_ is set only when the engine is a CProfessionalRecovery; it borrows from engine_ and owns
  // nothing.
  deep_ = dynamic_cast<CProfessionalRecovery*>(engine_.get());
  return kErrorSuccess;
}

// Deep scans only: a saved scan of this source goes on, unless it is to be
// started over. A finished one is reused as it is.
void ScanSession::SettleSavedScan(CProfessionalRecovery& deep) {
  // Nothing to settle when the engine found no saved scan of this source.
  if (!deep.resumeFlag()) return;
  bool startOver = request_.restart;
  // The question is asked only when the request does not restart, the saved scan is unfinished and
  // there is an askResume callback; otherwise the saved scan is resumed.
  if (!startOver && !deep.resumeLooksFinished() && callbacks_.askResume) {
    const HistoryEntry& saved = deep.resumeEntry();
    SavedDeepScan question;
    question.sectorsDone = saved.rangeDone;
    question.sectorsTotal = saved.rangeLength;
    question.historyFolder = deep.resumeFolder();
    startOver = callbacks_.askResume(question) == ResumeAnswer::kStartOver;
  }
  if (!startOver) return;
  // The folder is kept before the flag is cleared; removing its history entry then makes the deep
  // scan start anew.
  const std::u16string folder = deep.resumeFolder();
  deep.ClearResumeFlag();
  ScanHistory::Instance().RemoveHistoryEntry(folder);
}

int ScanSession::OnProgress(void* context, int percent, int scale, int secondsLeft, uint64_t sectorsDone,
                            uint64_t sectorsTotal, uint64_t filesFound) {
  auto* self = static_cast<ScanSession*>(context);
  // Without a progress callback, returning 0 lets the scan go on.
  if (!self->callbacks_.progress) return 0;
  ScanProgressReport report;
  report.percent = WholeScanPercent(percent, scale, sectorsDone, sectorsTotal);
  report.secondsLeft = secondsLeft;
  report.sectorsDone = sectorsDone;
  report.sectorsTotal = sectorsTotal;
  report.filesFound = filesFound;
  // A false from the front end goes back to the engine as kStatusCancelled.
  return self->callbacks_.progress(report) ? 0 : kStatusCancelled;
}

void ScanSession::OnDeepScanStart(void* context, const DeepScanStart& start) {
  auto* self = static_cast<ScanSession*>(context);
  if (self->callbacks_.deepScanStarts) self->callbacks_.deepScanStarts(start);
}

int ScanSession::Scan() {
  if (!engine_) return kErrorNotReady;
  cancelled_ = false;
  // Notes are reset so that each Scan reports only its own.
  notes_ = {};
  if (deep_) {
    // The coordinator keeps its own history entry, which outlives the session.
    SettleSavedScan(*deep_);
    deep_->SetScanStartNotice(&ScanSession::OnDeepScanStart, this);
  } else if (historyFolder_.empty()) {
    ScanHistory& history = ScanHistory::Instance();
    history.BeginHistoryEntry();
    historyFolder_ = history.CurrentHistoryFolder();
  }
  // This session is the context of OnProgress. The callbacks, and the deep start notice, are
  // cleared after the scan so that the engine keeps no pointer to the session.
  engine_->SetScanCallbacks(&ScanSession::OnProgress, nullptr, this, 100);
  const int status = engine_->Scan(nullptr);
  engine_->SetScanCallbacks(nullptr, nullptr, nullptr, 100);
  if (deep_) {
    deep_->SetScanStartNotice(nullptr, nullptr);
    notes_.unreadableSectors = deep_->unreadableSectors();
    notes_.rebuildNotes = deep_->rebuildNotes();
  }
  // Only kStatusCancelled counts as cancelled; other failures leave cancelled_ false.
  cancelled_ = status == kStatusCancelled;
  return status;
}

}  // namespace pellmoor
