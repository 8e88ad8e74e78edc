#pragma once
// The files one recovery run has finished, as every front end counts them.
// An engine tells the end of a file through its message callback (at 100% or
// with an error), by the status Recover returns, or both; within one entry a
// path counts once. Entries are counted apart: two entries that end at the
// same path (the first failed and left nothing behind) are two files.

#include <cstdint>
#include <set>
#include <string>

#include "engine/file_entry_record.h"

namespace pellmoor {

// Whether an engine message tells the end of the file at outputPath.
bool MessageEndsFile(int percent, int status, const char16_t* outputPath);

class RecoveryTally {
 public:
  // Starts the next entry of the run.
  void BeginEntry() { toldInEntry_.clear(); }
  // Counts the end of one file; false when the current entry already told it.
  bool FileDone(const std::u16string& path, int status);
  // After Recover returned for entry: whether its own path is still to be
  // counted, because the engine told no file end of this entry through the
  // callback. Folders and a cancelled entry are not files that ended.
  bool EntryStillToCount(const FileEntryRecord& entry, int status) const;

  uint32_t written() const { return written_; }
  uint32_t failed() const { return failed_; }
  uint32_t processed() const { return written_ + failed_; }

 private:
  std::set<std::u16string> toldInEntry_;  // a folder entry tells many files
  uint32_t written_ = 0;
  uint32_t failed_ = 0;
};

}  // namespace pellmoor
