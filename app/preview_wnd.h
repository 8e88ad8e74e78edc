#pragma once
// One preview's state, made per selected file and dropped after it is shown:
// the file's record, where the engine put its data (a temporary file or the
// buffer), what kind of file it is, and what the box will show.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/file_entry_record.h"
#include "engine/recovery_engine.h"
#include "preview/preview_content.h"
#include "preview/preview_flags.h"

namespace pellmoor::app {

// Bytes of a file the engine may hand over in memory instead of a temporary file.
inline constexpr uint32_t kPreviewBufferBytes = 20u * 1024 * 1024;

class CPreviewWnd {
 public:
  explicit CPreviewWnd(const FileEntryRecord& record);
  // Deletes the temporary file, unless a player still plays it.
  ~CPreviewWnd();
  CPreviewWnd(const CPreviewWnd&) = delete;
  CPreviewWnd& operator=(const CPreviewWnd&) = delete;

  // Empty when the data came into the buffer.
  std::string TempPath() const;

  FileEntryRecord record;
  char16_t tempPath[kTempPathChars] = {};
  std::vector<uint8_t> buffer;
  uint32_t bytes = 0;      // bytes the engine put into the buffer
  int readStatus = 0;      // ReadEntryData's result
  PreviewFlags flags;
  PreviewContent content;  // for a temporary file that is not audio or video
};

}  // namespace pellmoor::app
