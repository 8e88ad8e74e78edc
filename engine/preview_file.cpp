/*
 * Chooses where a previewed file is written in the ScanLog folder and opens that file afresh.
 */
#include "engine/preview_file.h"

#include <filesystem>

#include "engine/file_category.h"
#include "engine/scan_history.h"
#include "engine/recovery_engine.h"
#include "engine/safe_name.h"
#include "platform/codepage.h"

namespace pellmoor {

std::string ScanLogFolderPath() { return ScanLogFolderBelow(RoamingAppDataFolder()) + "/"; }

std::string PreviewFilePath(std::string_view recordName) {
  const std::string_view extension = ExtensionOf(recordName);
  if (extension.empty()) return {};
  const std::string folder = ScanLogFolderPath();
  std::string path;
  if (PreviewsAsDocument(extension)) {
    const std::string candidate = folder + MakeSafeFileName(recordName);
    // The document name is kept only when the whole path, counted in UTF-16 units, is shorter than
    // kTempPathChars; otherwise path stays empty.
    if (Utf8ToUtf16(candidate).size() < static_cast<std::size_t>(kTempPathChars)) path = candidate;
  }
  // These checks come after the document case and replace any path chosen there.
  if (CategoryHolds(FileCategory::kAudio, extension) || CategoryHolds(FileCategory::kVideo, extension))
    path = folder + "tmp.avi";
  else if (CategoryHolds(FileCategory::kPhoto, extension))
    path = folder + "tmp.jpg";
  return path;
}

int CreatePreviewFile(const std::string& path, OsHandle* out) {
  if (int status = CreateFolderWithParents(std::filesystem::path(path).parent_path().string()))
    return status;
  std::error_code ec;
  // Removal errors are ignored through ec, so a missing old file does not stop the open.
  std::filesystem::remove(path, ec);
  return OpenOutputFile(path, out);
}

}  // namespace pellmoor
