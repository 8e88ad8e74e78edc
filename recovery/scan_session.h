#pragma once
// One scan of one source, as the command line and the desktop program both
// run it: the source's lock, the engine of the scan mode, the saved deep scan
// resumed or started over (the front end answers the question), the history
// entry of a quick scan, progress on one scale, cancel, and what the scan has
// to report besides its files (unreadable sectors, what the rebuilds left out).
// The front ends only show what it reports.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "engine/entry_folder_path.h"
#include "engine/recovery_engine.h"
#include "engine/scan_notes.h"
#include "recovery/engine_factory.h"
#include "recovery/professional_recovery.h"
#include "recovery/source_lock.h"

namespace pellmoor {

struct ScanSource {
  SourceArea area;
  char16_t driveLetter = 0;  // the volume number its entries carry
};

// The whole scan's progress, 0-100: a deep scan's sectors are the whole scan.
struct ScanProgressReport {
  int percent = 0;
  int secondsLeft = -1;
  uint64_t sectorsDone = 0;
  uint64_t sectorsTotal = 0;  // 0 for a quick scan
  uint64_t filesFound = 0;
};
int WholeScanPercent(int percent, int scale, uint64_t sectorsDone, uint64_t sectorsTotal);

// A deep scan of the source that was saved unfinished.
struct SavedDeepScan {
  uint64_t sectorsDone = 0;
  uint64_t sectorsTotal = 0;
  std::u16string historyFolder;
};
enum class ResumeAnswer : int { kResume = 0, kStartOver = 1 };

// What the scan has to say besides its files.
struct ScanNotes {
  uint64_t unreadableSectors = 0;  // skipped, the rest was read
  ScanNoteList rebuildNotes;       // what the rebuilds left out (memory budget, saved scan)
};

// Why Open found no engine.
enum class OpenFailure : int {
  kNone = 0,
  kSourceBusy,       // another process scans this source
  kUnreadable,       // the area could not be read (AreaProbe::status)
  kUnrecognised,     // quick scan: no file system it reads
  kNotAvailable,     // the file system is known, its engine is not in this build
};

class ScanSession {
 public:
  struct Callbacks {
    // false stops the scan (what was found is kept).
    std::function<bool(const ScanProgressReport&)> progress;
    // Asked for an unfinished saved deep scan; a finished one is reused
    // without a question. None: resumed.
    std::function<ResumeAnswer(const SavedDeepScan&)> askResume;
    // A deep scan knows its work (resumed or reused saved scans included).
    std::function<void(const DeepScanStart&)> deepScanStarts;
    // About to wait for a lock (commands wait; the window refuses instead).
    std::function<void(bool forSource)> waiting;
  };
  struct Request {
    ScanMode mode = kScanQuick;
    bool restart = false;  // a saved deep scan is started over without asking
    // Wait for the source's lock (a command); refuse with kSourceBusy otherwise.
    bool waitForSource = false;
    // Commands also take turns on the history, which numbers its folders
    // from its saved state.
    bool takeTurnsOnHistory = false;
  };

  ScanSession() = default;
  ScanSession(const ScanSession&) = delete;
  ScanSession& operator=(const ScanSession&) = delete;
  // A quick scan's history folder goes with the session; a deep scan's stays
  // for the next one. The engine, where it was handed over, must be gone first.
  ~ScanSession();

  void SetCallbacks(Callbacks callbacks) { callbacks_ = std::move(callbacks); }

  // Takes the locks and makes the engine. kErrorSuccess, or a status with
  // *failure (and the factory's probe) saying why there is no engine.
  int Open(const ScanSource& source, const Request& request, OpenFailure* failure,
           AreaProbe* probe = nullptr);
  // kErrorSuccess, kStatusCancelled (what was found is kept) or the engine's status.
  int Scan();

  IFileRecoveryParse* engine() const { return engine_.get(); }
  // For a front end that keeps engines of its own; the session keeps its
  // history folder and lock.
  std::unique_ptr<IFileRecoveryParse> TakeEngine() { return std::move(engine_); }
  bool cancelled() const { return cancelled_; }
  const ScanNotes& notes() const { return notes_; }
  const std::u16string& historyFolder() const { return historyFolder_; }
  // For a front end that keeps the scan's results after the session: the
  // quick scan's history folder is then its to remove.
  std::u16string TakeHistoryFolder() { return std::exchange(historyFolder_, {}); }

 private:
  static int OnProgress(void* context, int percent, int scale, int secondsLeft, uint64_t sectorsDone,
                        uint64_t sectorsTotal, uint64_t filesFound);
  static void OnDeepScanStart(void* context, const DeepScanStart& start);
  void SettleSavedScan(CProfessionalRecovery& deep);

  Callbacks callbacks_;
  Request request_;
  FileLock historyTurn_;
  FileLock sourceLock_;
  std::unique_ptr<IFileRecoveryParse> engine_;
  CProfessionalRecovery* deep_ = nullptr;
  std::u16string historyFolder_;  // quick scans only
  bool cancelled_ = false;
  ScanNotes notes_;
};

}  // namespace pellmoor
