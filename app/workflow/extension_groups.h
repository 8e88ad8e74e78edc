#pragma once
// The results grouped by extension, as the type tree shows them: a group per
// lower-cased extension, with the usual spellings of one format merged
// ("jpeg" into "jpg", "docx" into "doc", ...), each under its category node.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/file_entry_record.h"
#include "engine/file_types.h"

namespace pellmoor::app {

// The category nodes of the type tree are the categories of engine/file_types.h, in their order.

// Group of a name without an extension.
inline constexpr std::string_view kNoExtensionGroup = "unknown";

// The group a file name belongs to.
std::string GroupOfName(std::string_view utf8Name);

// The category of a group: CategoryOfExtension of the group's extension;
// kOther for the group of names without one.
FileCategory CategoryOfGroup(std::string_view group);

// Extension -> indices into the result list, in list order. Folders are left out.
using ExtensionGroups = std::map<std::string, std::vector<uint32_t>>;
ExtensionGroups GroupByExtension(const std::vector<FileEntryRecord>& results);

}  // namespace pellmoor::app
