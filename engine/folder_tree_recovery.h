#pragma once
// Writes a found folder and everything below it: the one walk every engine's
// folder recovery takes, whoever lists the children and writes each file.

#include <functional>
#include <string>
#include <vector>

#include "engine/file_entry_record.h"

namespace pellmoor {

struct FolderTreeSteps {
  // A folder's children at its depth below the walk's start; a non-zero
  // status leaves that folder empty.
  std::function<int(const FileEntryRecord& folder, int depth, std::vector<FileEntryRecord>* out)> listChildren;
  // Writes one file to path (its folder exists); returns its status.
  std::function<int(const FileEntryRecord& file, const std::string& path)> recoverFile;
};

// The folder's content goes into the folder path, breadth first, its
// subfolders below it. Folders of the same name merge; two files of the same
// name in one folder are kept both, the later as "name(1).ext", ... Returns
// the status of the last entry written; kStatusCancelled ends the walk at once.
int RecoverFolderTree(const FileEntryRecord& folder, const std::string& path, int depth,
                      const FolderTreeSteps& steps);

}  // namespace pellmoor
