#pragma once
// The disk-backed list of everything one scan found: FileEntryRecords appended
// to a scan log through a 200-record buffer, plus the folder relation map and
// folder table, written to "<log>_Relation" and "<log>_DirInfo" so that a saved
// scan reopens without scanning again. Logs live in the current history folder.
// Opened in memory instead, the same store keeps the log in a byte vector and
// writes nothing.
// The record log is scan_result_store.cpp, the companion files
// store_companion_files.cpp, the listings and paths store_listing.cpp.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/file_entry_record.h"
#include "engine/store_companion_files.h"
#include "engine/recovery_engine.h"
#include "platform/os_file.h"

namespace pellmoor {

// Above this scan-log size a type listing does not offer "other" files: there
// would be too many of them to hold in one listing. Front ends tell the user.
inline constexpr uint64_t kOtherListingLimit = 134'217'727;
inline constexpr bool OtherListingDropped(uint64_t entryCount) {
  return entryCount * sizeof(FileEntryRecord) > kOtherListingLimit;
}

class ScanResultStore {
 public:
  static constexpr int32_t kBufferRecords = 200;
  static constexpr int32_t kBufferCapacity = kBufferRecords * sizeof(FileEntryRecord);  // 69,200

  ScanResultStore();
  ~ScanResultStore();
  ScanResultStore(const ScanResultStore&) = delete;
  ScanResultStore& operator=(const ScanResultStore&) = delete;

  // Opens (creating if missing) the log of that name in the current history
  // folder with its two companion files, and loads what a saved scan left.
  int OpenLog(const std::u16string& logName);
  // Starts an empty store that keeps its records in memory and writes no
  // file: for fuzzing and for tests that are not about the saved log.
  int OpenInMemory();
  void CloseLog();
  // Deletes a closed log (a full path) and its companion files.
  static void RemoveLog(const std::u16string& logPath);

  // The next 346-byte slot, not cleared; the caller sets recordIndex to
  // recordCount() and every field it uses.
  FileEntryRecord* AppendRecord();
  void AddRelation(FolderKey key, uint32_t recordIndex, uint32_t entryKey, const char* name);
  int Flush();

  int ListChildren(FolderKey key, std::vector<FileEntryRecord>* out);
  int CountFilesBelow(FolderKey key, uint32_t* count);
  int CollectAncestors(const FileEntryRecord& record, std::vector<FileEntryRecord>* out);
  // The names of the record's folders from the top down, each followed by
  // "/", into a UTF-16 buffer: 0, or kErrorInsufficientBuffer when it does not fit. A broken chain
  // still gives the folders that were found.
  int EntryPath(const FileEntryRecord& record, char16_t* path, int pathChars);
  // 1 when the whole log was read, the callback's result when it stopped the
  // listing, 0 when the log cannot be read.
  int ListByExtension(const std::u16string& filter, std::vector<FileEntryRecord>* out);
  // The same listing handed to the visitor entry by entry with its folder
  // path, without holding the records: only each entry's name and position
  // are kept for the order. Answers as ListByExtension, or with the
  // visitor's non-zero answer.
  int VisitByExtension(const std::u16string& filter, ListedEntryVisitor& visitor);

  void SetListCallback(ListProgressCallback callback, void* context);
  uint32_t recordCount() const;
  const std::u16string& logPath() const;
  // What the store holds in memory: children per folder, and the named folders.
  const std::map<FolderKey, std::vector<uint32_t>>& relations() const;
  const std::vector<FolderInfoRecord>& folders() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The order of every listing: files before folders, each group by name
// compared without case; stable, so equal names keep their order.
void SortListing(std::vector<FileEntryRecord>* out);

}  // namespace pellmoor
