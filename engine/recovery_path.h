#pragma once
// Where a recovered file is written: by type (the output folder, the file's
// category folder and its name made safe) or in the scanned folder tree (the
// folders of its path re-created below the output folder). Either way the
// name is numbered "name(1).ext", "name(2).ext", ... when that path is taken.

#include <string>
#include <string_view>

#include "engine/file_entry_record.h"

namespace pellmoor {

// Files found by their content alone have no folder on the disk: in the
// re-created tree they share this one, sorted by category and, where the
// file tells it, by the day it was taken or last changed.
inline constexpr char kCarvedFolder[] = "Carved";

// "Carved/photo/2021-05-04" or "Carved/audio": the folder of a carved file
// below the output folder.
std::string CarvedFolderOf(const FileEntryRecord& entry);

std::string CategoryRecoveryPath(const std::string& outputFolder, std::string_view recordName);

// entryFolder: the folder path the engine gives for the entry, names separated
// by "/" or "\" ("DCIM\100CANON\"); every name is made safe, so the result
// stays below the output folder whatever the disk says. Carved entries go
// below CarvedFolderOf instead.
std::string TreeRecoveryPath(const std::string& outputFolder, std::u16string_view entryFolder,
                             const FileEntryRecord& entry);

}  // namespace pellmoor
