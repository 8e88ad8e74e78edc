#include "engine/recovery_path.h"

#include <filesystem>

#include "engine/file_category.h"
#include "engine/safe_name.h"

namespace pellmoor {

std::string CategoryRecoveryPath(const std::string& outputFolder, std::string_view recordName) {
  namespace fs = std::filesystem;
  const std::string name = MakeSafeFileName(recordName);
  const fs::path folder = fs::path(outputFolder) / CategoryFolderOf(name);
  fs::path candidate = folder / name;
  const std::size_t dot = name.rfind('.');
  const std::string base = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  const std::string extension = dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
  std::error_code ec;
  for (int n = 1; fs::exists(candidate, ec); ++n)
    candidate = folder / (base + "(" + std::to_string(n) + ")" + extension);
  return candidate.string();
}

}  // namespace pellmoor
