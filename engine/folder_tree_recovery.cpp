#include "engine/folder_tree_recovery.h"

#include <deque>
#include <set>

#include "engine/engine_status.h"
#include "engine/safe_name.h"
#include "platform/os_file.h"

namespace pellmoor {

int RecoverFolderTree(const FileEntryRecord& folder, const std::string& path, int depth,
                      const FolderTreeSteps& steps) {
  if (int status = CreateFolderWithParents(path)) return status;
  struct Item {
    FileEntryRecord entry;
    std::string outputFolder;  // where the folder's content goes
    int depth;                 // the folder's depth in the listing
  };
  std::deque<Item> queue{{folder, path, depth}};
  std::set<std::string> writtenFiles;  // paths written by this recovery
  int result = kErrorSuccess;
  while (!queue.empty()) {
    const Item item = std::move(queue.front());
    queue.pop_front();
    std::vector<FileEntryRecord> children;
    if (steps.listChildren(item.entry, item.depth, &children) != kErrorSuccess) continue;
    const std::string prefix = item.outputFolder + "/";
    for (const FileEntryRecord& child : children) {
      const std::string safe = MakeSafeFileName(RecordName(child));
      if (child.isFolder) {
        // Created now, filled when its turn in the queue comes: breadth first.
        const std::string childPath = prefix + safe;
        result = CreateFolderWithParents(childPath);
        if (result == kErrorSuccess) queue.push_back({child, childPath, item.depth + 1});
        continue;
      }
      // A name is taken once it was written in this recovery; the chosen one
      // is recorded by the same look-up.
      const std::string name = FirstFreeName(
          safe, [&](const std::string& candidate) { return !writtenFiles.insert(prefix + candidate).second; });
      result = steps.recoverFile(child, prefix + name);
      if (result == kStatusCancelled) return result;
    }
  }
  return result;
}

}  // namespace pellmoor
