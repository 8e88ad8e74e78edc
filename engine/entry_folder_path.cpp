#include "engine/entry_folder_path.h"

#include "platform/codepage.h"

namespace pellmoor {

std::u16string EntryFolderPath(IFileRecoveryParse& engine, const FileEntryRecord& entry) {
  std::u16string path(kEntryPathChars, u'\0');
  if (engine.GetEntryPath(&entry, path.data(), kEntryPathChars) != kErrorSuccess && path[0] == 0) return {};
  path.resize(Utf16Length(path.c_str()));
  for (char16_t& c : path)
    if (c == u'\\') c = u'/';
  return path;
}

// Engines without a store of their own list first, then hand the entries over.
int IFileRecoveryParse::VisitByType(const char16_t* extensionFilter, ListedEntryVisitor& visitor) {
  std::vector<FileEntryRecord> listed;
  const int result = ListByType(extensionFilter, &listed);
  for (const FileEntryRecord& entry : listed) {
    if (int answer = visitor.Visit(entry, Utf16ToUtf8(EntryFolderPath(*this, entry)))) return answer;
  }
  return result;
}

}  // namespace pellmoor
