#pragma once
// The recovery window's worker: every ticked entry, in key order, is written
// by the engine of the target that found it below the output folder, into its
// category folder or into its folder of the scanned tree. A failed file is
// reported and the run goes on.

#include <QString>
#include <mutex>
#include <string>
#include <vector>

#include "app/workflow/scan_target.h"
#include "app/workflow/worker.h"
#include "engine/file_entry_record.h"
#include "engine/recovery_tally.h"

namespace pellmoor::app {

// Where the files go below the output folder.
enum class RecoveryLayout {
  kCategoryFolders,  // "photo/", "document/", ...
  kFolderTree,       // the scanned folders re-created, as "recover --tree" does
};

struct RecoveredFile {
  QString path;
  int status = 0;  // 0 written, else the error
};

struct RecoveryCounts {
  uint32_t processed = 0;
  uint32_t failed = 0;
  uint32_t total = 0;
  int percent = 0;
  QString current;  // the file being written
};

class RecoverWorker : public Worker {
  Q_OBJECT

 public:
  // entries: in the order to write; targets: where each entry's engine is
  // found by its drive letter (the first match).
  RecoverWorker(std::vector<const FileEntryRecord*> entries, std::vector<ScanTarget*> targets,
                std::string outputFolder, RecoveryLayout layout = RecoveryLayout::kCategoryFolders,
                QObject* parent = nullptr);
  // Run() uses this object's members: the thread ends before they go.
  ~RecoverWorker() override { StopAndJoin(); }

  RecoveryCounts TakeCounts() { return counts_.Take(); }
  // The files finished since the last call.
  std::vector<RecoveredFile> TakeFiles();
  bool cancelled() const { return cancelled_; }

 signals:
  void ProgressPosted();
  void FilesPosted();
  // All entries done (or cancelled): "FinishBtn" is due.
  void RecoveryFinished();

 protected:
  void Run() override;

 private:
  static int OnMessage(void* context, int percent, int hundred, int status, const char16_t* outputPath);
  void FileDone(const std::u16string& path, int status);
  std::string OutputPathOf(IFileRecoveryParse* engine, const FileEntryRecord& entry) const;

  std::vector<const FileEntryRecord*> entries_;
  std::vector<ScanTarget*> targets_;
  std::string outputFolder_;
  RecoveryLayout layout_;
  RecoveryCounts tally_;  // worker thread only
  LatestValue<RecoveryCounts> counts_;
  std::mutex filesLock_;
  std::vector<RecoveredFile> files_;
  RecoveryTally filesDone_;  // worker thread only
  bool cancelled_ = false;
};

}  // namespace pellmoor::app
