#pragma once
// The listing window's worker: every scanned target's engine lists its found
// files of the wanted types into one result list.

#include <string>
#include <vector>

#include "app/workflow/scan_target.h"
#include "app/workflow/worker.h"
#include "engine/file_entry_record.h"

namespace pellmoor::app {

class ListWorker : public Worker {
  Q_OBJECT

 public:
  // filter: as BuildListFilter makes it; converted here once.
  ListWorker(std::vector<ScanTarget*> targets, const std::u16string& filter, QObject* parent = nullptr);
  // Run() uses this object's members: the thread ends before they go.
  ~ListWorker() override { StopAndJoin(); }

  int TakePercent() { return percent_.Take(); }
  // The found files; valid once Done() was sent.
  std::vector<FileEntryRecord>& results() { return results_; }
  bool cancelled() const { return cancelled_; }
  // A target had no engine: the listing ended without a result.
  bool aborted() const { return aborted_; }

 signals:
  void StageChanged(int targetIndex);
  void ProgressPosted();
  void ListingFinished();

 protected:
  void Run() override;

 private:
  static int OnProgress(void* context, int percent, int status);

  std::vector<ScanTarget*> targets_;
  std::u16string filter_;
  LatestValue<int> percent_;
  std::vector<FileEntryRecord> results_;
  bool cancelled_ = false;
  bool aborted_ = false;
};

}  // namespace pellmoor::app
