/*
 * Counts written and failed files over a run: the path set, cleared by BeginEntry, keeps one entry
 * from counting a path twice, and EntryStillToCount covers engines that told nothing through the
 * callback.
 */
#include "engine/recovery_tally.h"

#include "platform/os_error.h"

namespace pellmoor {

bool MessageEndsFile(int percent, int status, const char16_t* outputPath) {
  return (percent >= 100 || status != kErrorSuccess) && outputPath && *outputPath;
}

bool RecoveryTally::FileDone(const std::u16string& path, int status) {
  if (!toldInEntry_.insert(path).second) return false;
  ++(status == kErrorSuccess ? written_ : failed_);
  return true;
}

bool RecoveryTally::EntryStillToCount(const FileEntryRecord& entry, int status) const {
  return !entry.isFolder && status != kStatusCancelled && toldInEntry_.empty();
}

}  // namespace pellmoor
