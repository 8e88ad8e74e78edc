#include "engine/recovery_engine.h"

#include "engine/entry_folder_path.h"
#include "platform/codepage.h"

namespace pellmoor {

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
