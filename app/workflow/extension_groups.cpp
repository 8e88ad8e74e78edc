/*
 * Groups the results by lower-cased extension, merging spellings of one format, and maps each
 * group to a file category; folders are left out of every group.
 */
#include "app/workflow/extension_groups.h"

#include <cstring>

#include "engine/file_category.h"

namespace pellmoor::app {

namespace {

struct Merge {
  std::string_view from;
  std::string_view to;
};
// Spellings of one format shown as one group.
constexpr Merge kMerges[] = {
    {"jpeg", "jpg"}, {"tiff", "tif"}, {"scr", "pcx"},  {"midi", "mid"}, {"m4p", "m4a"},
    {"docx", "doc"}, {"xlsx", "xls"}, {"pptx", "ppt"}, {"htm", "html"},
};

}  // namespace

std::string GroupOfName(std::string_view utf8Name) {
  const std::size_t dot = utf8Name.rfind('.');
  // A name with no dot or with a trailing dot goes to the no-extension group; "archive.tar.gz"
  // gives "gz".
  if (dot == std::string_view::npos || dot + 1 == utf8Name.size()) return std::string(kNoExtensionGroup);
  std::string group(utf8Name.substr(dot + 1));
  for (char& c : group)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  for (const Merge& merge : kMerges)
    if (group == merge.from) return std::string(merge.to);
  return group;
}

FileCategory CategoryOfGroup(std::string_view group) {
  // The no-extension group is answered here, before CategoryOfExtension would see it.
  if (group == kNoExtensionGroup) return FileCategory::kOther;
  return CategoryOfExtension(group);
}

ExtensionGroups GroupByExtension(const std::vector<FileEntryRecord>& results) {
  ExtensionGroups groups;
  // Most results share a handful of extensions: look the last group up first.
  std::string lastGroup;
  std::vector<uint32_t>* last = nullptr;
  for (std::size_t i = 0; i < results.size(); ++i) {
    const FileEntryRecord& record = results[i];
    if (record.isFolder) continue;
    // The name is read up to its first zero byte or kRecordNameBytes, so a full field without a
    // terminator still ends.
    std::string group = GroupOfName(std::string_view(record.name, strnlen(record.name, kRecordNameBytes)));
    if (!last || group != lastGroup) {
      // Only a change of extension from the previous file costs a map lookup, which also creates
      // the group the first time it is used.
      last = &groups[group];
      lastGroup = std::move(group);
    }
    last->push_back(static_cast<uint32_t>(i));
  }
  return groups;
}

}  // namespace pellmoor::app
