/*
 * Recovers the chosen entries one at a time on the worker thread, each to a path the layout
 * decides. Run makes OnMessage each engine's callback before Recover. Messages update tally_; one
 * that ends a file goes through FileDone, which counts it in filesDone_ and queues it in files_
 * for TakeFiles. Counts are posted as latest values. Finished files are queued under filesLock_ so
 * that none is lost.
 */
#include "app/workflow/recover_worker.h"

#include <algorithm>
#include <filesystem>

#include "app/workflow/target_letter.h"
#include "engine/recovery_path.h"
#include "engine/text_format.h"
#include "platform/codepage.h"
#include "platform/os_error.h"

namespace pellmoor::app {

RecoverWorker::RecoverWorker(std::vector<const FileEntryRecord*> entries, std::vector<ScanTarget*> targets,
                             std::string outputFolder, RecoveryLayout layout, QObject* parent)
    : Worker(parent), entries_(std::move(entries)), targets_(std::move(targets)),
      outputFolder_(std::move(outputFolder)), layout_(layout) {}

std::string RecoverWorker::OutputPathOf(IFileRecoveryParse* engine, const FileEntryRecord& entry) const {
  // With no engine, the folder path cannot be asked for, so the category layout is used.
  if (layout_ == RecoveryLayout::kCategoryFolders || !engine)
    return CategoryRecoveryPath(outputFolder_, RecordName(entry));
  return TreeRecoveryPath(outputFolder_, EntryFolderPath(*engine, entry), entry);
}

std::vector<RecoveredFile> RecoverWorker::TakeFiles() {
  std::lock_guard<std::mutex> hold(filesLock_);
  // The queue is swapped out empty, so the next FileDone wakes the UI again.
  return std::exchange(files_, {});
}

void RecoverWorker::FileDone(const std::u16string& path, int status) {
  // filesDone_ decides whether this path counts; when it says no, nothing changes.
  if (!filesDone_.FileDone(path, status)) return;
  tally_.processed = filesDone_.processed();
  tally_.failed = filesDone_.failed();
  // Total never drops below processed, so finished files beyond the entry count do not show more
  // done than total.
  tally_.total = std::max(tally_.total, tally_.processed);
  bool wake = false;
  {
    std::lock_guard<std::mutex> hold(filesLock_);
    // The UI is woken only when the queue was empty, since one TakeFiles drains everything queued.
    wake = files_.empty();
    files_.push_back({QString::fromStdU16String(path), status});
  }
  if (wake) emit FilesPosted();
}

int RecoverWorker::OnMessage(void* context, int percent, int scale, int status, const char16_t* outputPath) {
  auto* self = static_cast<RecoverWorker*>(context);
  if (self->Stopping()) return kStatusCancelled;
  const std::u16string path = outputPath ? std::u16string(outputPath, Utf16Length(outputPath)) : std::u16string();
  // The percent is scaled by scale/100: 50 at scale 100 gives 50.
  self->tally_.percent = percent * scale / 100;
  self->tally_.current = QString::fromStdU16String(path);
  if (MessageEndsFile(self->tally_.percent, status, outputPath)) self->FileDone(path, status);
  if (self->counts_.Post(self->tally_)) emit self->ProgressPosted();
  return 0;
}

void RecoverWorker::Run() {
  tally_ = {};
  filesDone_ = {};
  tally_.total = static_cast<uint32_t>(entries_.size());
  int32_t separators = 0;
  // The output folder's separator count is taken once and passed to every Recover call.
  CountPathSeparators(Utf8ToUtf16(outputFolder_), &separators);
  for (const FileEntryRecord* entry : entries_) {
    if (Stopping()) {
      cancelled_ = true;
      break;
    }
    IFileRecoveryParse* engine = EngineOfEntry(targets_, *entry);
    const std::string target = OutputPathOf(engine, *entry);
    const std::u16string path = Utf8ToUtf16(target);
    filesDone_.BeginEntry();
    if (!engine) {
      // An entry whose engine is not found counts as failed, and the run goes on.
      FileDone(path, kErrorInvalidParameter);
      continue;
    }

    // If the callback cannot be set, the run ends without being marked cancelled.
    if (engine->SetScanCallbacks(nullptr, &RecoverWorker::OnMessage, this, 100) != kErrorSuccess) break;
    int status = kErrorSuccess;
    try {
      status = engine->Recover(entry, path.c_str(), separators);
    } catch (...) {
      status = kErrorIoDevice;  // the entry counts as failed; the run goes on
    }
    if (status == kStatusCancelled) {
      cancelled_ = true;
      break;
    }
    // If the engine's messages did not already count this entry, it is counted here with Recover's
    // status.
    if (filesDone_.EntryStillToCount(*entry, status)) FileDone(path, status);
    if (counts_.Post(tally_)) emit ProgressPosted();
  }
  // The engines keep no pointer to this worker once it is gone.
  for (ScanTarget* target : targets_)
    if (target->engine) target->engine->SetScanCallbacks(nullptr, nullptr, nullptr, 100);
  emit RecoveryFinished();
}

}  // namespace pellmoor::app
