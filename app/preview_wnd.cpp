/*
 * Builds one preview's state around a buffer of kPreviewBufferBytes and removes its temporary file
 * when the state goes.
 */
#include "app/preview_wnd.h"

#include <filesystem>
#include <system_error>

#include "platform/codepage.h"

namespace pellmoor::app {

CPreviewWnd::CPreviewWnd(const FileEntryRecord& record) : record(record), buffer(kPreviewBufferBytes) {}

CPreviewWnd::~CPreviewWnd() {
  const std::string path = TempPath();
  // Media is left in place, and a failed removal is ignored.
  if (path.empty() || flags.media) return;
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

std::string CPreviewWnd::TempPath() const {
  std::u16string path;
  // Reading stops at the first zero or at kTempPathChars, so a full array without a terminator
  // still ends.
  for (int i = 0; i < kTempPathChars && tempPath[i]; ++i) path.push_back(tempPath[i]);
  return Utf16ToUtf8(path);
}

}  // namespace pellmoor::app
