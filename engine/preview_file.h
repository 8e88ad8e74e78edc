#pragma once
// Where ReadEntryData delivers a previewed file.

#include <string>
#include <string_view>

#include "platform/os_file.h"

namespace pellmoor {

// The ScanLog folder of the application data, ending in "/".
std::string ScanLogFolderPath();

// Documents and archives keep their (safe) name in the ScanLog folder,
// pictures become "tmp.jpg", audio and video "tmp.avi" there; empty when the
// file goes to the caller's buffer instead. The categories are those of
// file_category.h, as listing and recovery ask them.
std::string PreviewFilePath(std::string_view recordName);

// Creates the folder, removes an old file of that path and opens it afresh.
int CreatePreviewFile(const std::string& path, OsHandle* out);

}  // namespace pellmoor
