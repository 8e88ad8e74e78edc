#include "engine/preview_file.h"

#include <filesystem>

#include "engine/category_patterns.h"
#include "engine/scan_history.h"
#include "engine/recovery_engine.h"
#include "engine/safe_name.h"
#include "platform/codepage.h"

namespace pellmoor {

namespace {

bool ListHolds(std::u16string_view list, const std::u16string& dotExtension) {
  return dotExtension.size() > 1 && list.find(dotExtension) != std::u16string_view::npos;
}

}  // namespace

std::string ScanLogFolderPath() { return ScanLogFolderBelow(RoamingAppDataFolder()) + "/"; }

std::string PreviewFilePath(std::string_view recordName) {
  const std::size_t dot = recordName.rfind('.');
  if (dot == std::string_view::npos) return {};
  std::u16string extension = Utf8ToUtf16(recordName.substr(dot));
  for (char16_t& c : extension)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  const std::string folder = ScanLogFolderPath();
  std::string path;
  if (ListHolds(DocumentPatterns, extension)) {
    const std::string candidate = folder + MakeSafeFileName(recordName);
    if (Utf8ToUtf16(candidate).size() < static_cast<std::size_t>(kTempPathChars)) path = candidate;
  }
  if (ListHolds(AudioPatterns, extension) || ListHolds(VideoPatterns, extension))
    path = folder + "tmp.avi";
  else if (ListHolds(PicturePatterns, extension))
    path = folder + "tmp.jpg";
  return path;
}

int CreatePreviewFile(const std::string& path, OsHandle* out) {
  if (int status = CreateFolderWithParents(std::filesystem::path(path).parent_path().string()))
    return status;
  std::error_code ec;
  std::filesystem::remove(path, ec);
  return OpenOutputFile(path, out);
}

}  // namespace pellmoor
