/*
 * Builds the output path of one recovered file, either in the category folder of its name or in a
 * copy of its scanned folder tree, with carved entries sent below a Carved/category[/day] folder
 * instead. Every component taken from the disk passes through MakeSafeFileName, and FreePathIn
 * then numbers the file name against what already exists in the final folder.
 */
#include "engine/recovery_path.h"

#include <filesystem>

#include "engine/file_category.h"
#include "engine/file_details.h"
#include "engine/safe_name.h"
#include "platform/codepage.h"

namespace pellmoor {

namespace {

namespace fs = std::filesystem;

// A name whose existence check fails with an error counts as free, since fs::exists returns false
// then.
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

std::string CarvedFolderOf(const FileEntryRecord& entry) {
  const std::string name = MakeSafeFileName(RecordName(entry));
  std::string folder = std::string(kCarvedFolder) + "/" + CategoryFolderOf(name);
  // Digits and dashes only: a safe folder name whatever the file claims.
  const std::string day = DetailsDay(FileDetailsOf(entry));
  if (!day.empty()) folder += "/" + day;
  return folder;
}

std::string TreeRecoveryPath(const std::string& outputFolder, std::u16string_view entryFolder,
                             const FileEntryRecord& entry) {
  fs::path folder(outputFolder);
  const std::string_view recordName = RecordName(entry);
  if (entry.sourceKind == kSourceCarving) return FreePathIn(folder / CarvedFolderOf(entry), recordName);
  std::size_t start = 0;
  // Empty pieces are skipped, so "DCIM\100CANON\" gives DCIM then 100CANON; start may reach the
  // size so that a last name with no separator after it is still kept.
  while (start <= entryFolder.size()) {
    std::size_t end = entryFolder.find_first_of(u"/\\", start);
    if (end == std::u16string_view::npos) end = entryFolder.size();
    if (end > start) folder /= MakeSafeFileName(Utf16ToUtf8(entryFolder.substr(start, end - start)));
    start = end + 1;
  }
  return FreePathIn(folder, recordName);
}

}  // namespace pellmoor
