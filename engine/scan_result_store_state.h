#pragma once
// The result store's working state, shared by its record log
// (scan_result_store.cpp) and its listings (store_listing.cpp). Not for use
// outside the store.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/scan_result_store.h"
#include "platform/os_file.h"

namespace pellmoor {

inline constexpr uint64_t kStoreRecordBytes = sizeof(FileEntryRecord);
// Records of a type listing read back at a time, in its order (about 5.7 MB).
inline constexpr std::size_t kListingBatchRecords = 16384;

// Record offsets are 64-bit: a log of a large disk passes 2 GiB long before
// its 32-bit record numbers run out.
inline uint64_t OffsetOf(uint32_t recordIndex) {
  return (static_cast<uint64_t>(recordIndex) - 1) * kStoreRecordBytes;
}

struct ScanResultStore::State {
  // Bytes of the log that are on disk, and the records waiting in writeBuffer.
  uint64_t flushedBytes = 0;
  int32_t pendingBytes = 0;
  uint32_t recordCount = 0;
  uint64_t appendedBytes = 0;
  // A buffer write that failed while appending; reported by the next Flush.
  int deferredError = 0;
  std::unique_ptr<uint8_t[]> writeBuffer;
  std::unique_ptr<uint8_t[]> readBuffer;
  OsHandle logFile = kInvalidHandle;
  OsHandle relationFile = kInvalidHandle;
  OsHandle folderFile = kInvalidHandle;
  // An in-memory store: the log's flushed bytes, no files.
  bool inMemory = false;
  std::vector<uint8_t> memoryLog;
  ListProgressCallback listCallback = nullptr;
  void* listContext = nullptr;
  std::u16string logPath, relationPath, folderPath;
  std::map<FolderKey, std::vector<uint32_t>> relations;
  std::vector<FolderInfoRecord> folders;
  std::string knownTypes;

  // Lookups of CollectAncestors, rebuilt after the relations change: the first
  // key (in map order) whose list holds an index, and the first folder record
  // of an entryKey.
  bool ancestorIndexStale = true;
  // The companion files are rewritten whole, so only when the map or folder
  // list changed: listings and path lookups flush before every read.
  bool companionsDirty = true;
  // For each record position the first key (in map order) whose list holds
  // it, as its place in parentKeys: four bytes a record. Positions past the
  // log, which only a damaged map names, are kept apart.
  static constexpr uint32_t kNoParent = UINT32_MAX;
  std::vector<FolderKey> parentKeys;
  std::vector<uint32_t> parentPlaceOf;
  std::map<uint32_t, uint32_t> parentPlacePastLog;
  std::vector<std::pair<uint32_t, std::size_t>> folderOf;
  // Entry paths by parent key, with the record positions of the folders the
  // walk met; dropped when the map changes or records are appended. The texts
  // and positions of all folders share two arenas: one text per folder, none
  // per entry.
  struct FolderPath {
    std::size_t textAt = 0, textBytes = 0;    // as the walk gave it
    std::size_t shownAt = 0, shownBytes = 0;  // as listings show it (ShownPath)
    std::size_t wideChars = 0;                // UTF-16 characters of the text
    std::size_t metAt = 0, metCount = 0;
  };
  std::unordered_map<FolderKey, FolderPath> pathCache;
  std::string pathArena;
  std::vector<uint32_t> metArena;
  uint32_t pathCacheRecords = 0;
  void ClearPathCache() {
    pathCache.clear();
    pathArena.clear();
    metArena.clear();
  }

  bool EnsureWriteBuffer() {
    if (!writeBuffer) writeBuffer.reset(new (std::nothrow) uint8_t[kBufferCapacity]);
    return writeBuffer != nullptr;
  }

  int WritePending();
  bool HasLog() const { return inMemory || logFile >= 0; }
  // Bytes of the log at an offset (blocks of at most kBufferCapacity).
  int ReadLog(uint64_t offset, void* buffer, uint64_t bytes) const;
  int LogBytes(uint64_t* bytes) const;

  // One record by its 1-based position, from the log or from the records not
  // yet written. The name always ends inside its field.
  int ReadRecord(uint32_t index, FileEntryRecord* out);

  const std::vector<uint32_t>* ChildrenOf(FolderKey key) const;
  void RebuildAncestorIndex();
  // The folders above a record from its parent key up, nearest first; start
  // is the record's own position (0 for none), which ends a loop through it.
  int WalkAncestors(FolderKey parentKey, uint32_t start, std::vector<FileEntryRecord>* out,
                    std::vector<uint32_t>* met);
  // The folder path of a record, nearest folder last, each name followed by
  // "/": as the walk gave it (UTF-8, for EntryPath) and as a listing shows it.
  // own holds the texts of a record that must walk on its own.
  struct RecordPath {
    std::string_view text;
    std::string_view shown;
    std::size_t wideChars = 0;
  };
  RecordPath PathOf(const FileEntryRecord& record, std::string* own);
  const FolderKey* ParentKeyOf(uint32_t index) const;
  // Reads the log once and hands each file of a type listing to match in log
  // order (its raw record, position and name); answers as ListByExtension.
  using TypeMatch = std::function<void(const uint8_t* raw, uint32_t recordIndex, std::string_view name)>;
  int MatchTypeListing(const std::u16string& filter, const TypeMatch& match);
  // The files of a type listing handed to take in listing order; answers as
  // ListByExtension, or with take's non-zero answer. The log is flushed.
  int WalkTypeListing(const std::u16string& filter, const std::function<int(const FileEntryRecord&)>& take);
  // Reads the records at the positions (ascending) into their places in batch.
  int ReadRecordsInto(const std::vector<std::pair<uint32_t, uint32_t>>& inLogOrder, FileEntryRecord* batch);
  const FolderInfoRecord* FolderOf(uint32_t entryKey) const;
  // The first folder record of the log with that entryKey, for folders that
  // were added without a name.
  int FindFolderInLog(uint32_t entryKey, FileEntryRecord* out);
};


}  // namespace pellmoor
