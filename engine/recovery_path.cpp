#include "engine/recovery_path.h"

#include <filesystem>

#include "engine/file_category.h"
#include "engine/safe_name.h"
#include "platform/codepage.h"

namespace pellmoor {

namespace {

namespace fs = std::filesystem;

std::string FreePathIn(const fs::path& folder, std::string_view recordName) {
  const std::string free = FirstFreeName(MakeSafeFileName(recordName), [&](const std::string& candidate) {
    std::error_code ec;
    return fs::exists(folder / candidate, ec);
  });
  return (folder / free).string();
}

}  // namespace

std::string CategoryRecoveryPath(const std::string& outputFolder, std::string_view recordName) {
  return FreePathIn(fs::path(outputFolder) / CategoryFolderOf(MakeSafeFileName(recordName)), recordName);
}

std::string TreeRecoveryPath(const std::string& outputFolder, std::u16string_view entryFolder,
                             std::string_view recordName, bool carved) {
  fs::path folder(outputFolder);
  if (carved) return FreePathIn(folder / kCarvedFolder, recordName);
  std::size_t start = 0;
  while (start <= entryFolder.size()) {
    std::size_t end = entryFolder.find_first_of(u"/\\", start);
    if (end == std::u16string_view::npos) end = entryFolder.size();
    if (end > start) folder /= MakeSafeFileName(Utf16ToUtf8(entryFolder.substr(start, end - start)));
    start = end + 1;
  }
  return FreePathIn(folder, recordName);
}

}  // namespace pellmoor
