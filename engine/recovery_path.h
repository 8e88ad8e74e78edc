#pragma once
// Where a recovered file is written when files are recovered by type: the
// output folder, the file's category folder and its name made safe, numbered
// "name(1).ext", "name(2).ext", ... when that path is taken.

#include <string>
#include <string_view>

namespace pellmoor {

std::string CategoryRecoveryPath(const std::string& outputFolder, std::string_view recordName);

}  // namespace pellmoor
