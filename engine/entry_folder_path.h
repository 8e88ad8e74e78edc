#pragma once
// The folder path of a listed entry, as every front end shows it.

#include <string>

#include "engine/file_entry_record.h"
#include "engine/recovery_engine.h"

namespace pellmoor {

// UTF-16 characters of the longest folder path an entry is shown with,
// terminating zero included; a longer one is shown as no path at all.
inline constexpr int kEntryPathChars = 4096;

// The folder path of an entry from the root as its engine gives it, names
// separated by "/", ending in "/" (empty for the root, or for an entry the
// engine cannot place at all; a path it gave in part is kept).
std::u16string EntryFolderPath(IFileRecoveryParse& engine, const FileEntryRecord& entry);

}  // namespace pellmoor
