#pragma once
// Whether recovered files can be written to a chosen folder, asked before a
// recovery starts: a folder that takes no files, or has too little room,
// is said at once instead of as a list of failed files at the end.

#include <cstdint>
#include <string>

namespace pellmoor::app {

enum class RecoveryFolderVerdict : int {
  kAccepted = 0,
  kNotWritable,  // no file can be made there; osError says why
  kNoSpace,      // less free space than the selected files need
};

struct RecoveryFolderCheck {
  RecoveryFolderVerdict verdict = RecoveryFolderVerdict::kAccepted;
  int osError = 0;          // the named status of the failed write
  uint64_t freeBytes = 0;   // when known
};

// Makes and removes a probe file in the folder, then compares its free
// space with bytesNeeded.
RecoveryFolderCheck CheckRecoveryFolder(const std::string& folder, uint64_t bytesNeeded);

}  // namespace pellmoor::app
