#include "engine/recovery_path.h"

#include <filesystem>

#include "engine/file_category.h"
#include "engine/safe_name.h"

namespace pellmoor {

std::string CategoryRecoveryPath(const std::string& outputFolder, std::string_view recordName) {
  namespace fs = std::filesystem;
  const std::string name = MakeSafeFileName(recordName);
  const fs::path folder = fs::path(outputFolder) / CategoryFolderOf(name);
  const std::string free = FirstFreeName(name, [&](const std::string& candidate) {
    std::error_code ec;
    return fs::exists(folder / candidate, ec);
  });
  return (folder / free).string();
}

}  // namespace pellmoor
