#pragma once
// The base of every engine that keeps what it finds in a ScanResultStore.
// It owns the store and the callbacks, names scan logs, answers the listing
// operations from the store, recovers files and whole folders, and delivers
// preview data to a file or a buffer. An engine derived from it supplies
// only how it opens its source, how it scans, and how one entry's bytes are
// read (CopyEntryData).
//
// Before a scan (no store yet) the listing operations answer as an empty
// scan would: ListFolder and CountFiles 0 with nothing found, GetEntryPath an
// empty path, GetEntryCount 0, ListByType kListLogUnreadable.

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine_status.h"
#include "engine/file_entry_record.h"
#include "engine/recovery_engine.h"
#include "engine/scan_result_store.h"

namespace pellmoor {

// Takes the next piece of an entry's data, in order; 0 goes on, anything else
// stops the copy and is returned.
using DataSink = std::function<int(const uint8_t* data, uint32_t bytes)>;

// "Fast_%lld_%d%d%d%d%2d": area start, year, month, day, hour, minute (the
// minute right-aligned in two places). The name of a quick scan's log.
std::u16string FastScanLogName(uint64_t areaStart, const std::tm& localTime);

class CStoreBackedRecovery : public IFileRecoveryParse {
 public:
  CStoreBackedRecovery();
  ~CStoreBackedRecovery() override;
  CStoreBackedRecovery(const CStoreBackedRecovery&) = delete;
  CStoreBackedRecovery& operator=(const CStoreBackedRecovery&) = delete;

  int SetScanCallbacks(ScanProgressCallback progress, MessageCallback message, void* context,
                       int progressScale) override;
  // folder == nullptr means the root, and then depth must be 0; a negative
  // depth or a missing out is kErrorInvalidParameter.
  int ListFolder(const FileEntryRecord* folder, int depth,
                 std::vector<FileEntryRecord>* out) override;
  int CountFiles(const FileEntryRecord* folder, int depth, uint32_t* count) override;
  uint64_t GetEntryCount() override;
  int GetEntryPath(const FileEntryRecord* entry, char16_t* path, int pathChars) override;
  // A file is written to outputPath; a folder's content goes into the folder
  // outputPath, breadth first, its subfolders below it. Folders of the same
  // name merge; two files of the same name in one folder are kept both, the
  // later as "name(1).ext", "name(2).ext", ... Returns the status of the last
  // entry written; kStatusCancelled ends the walk at once.
  int Recover(const FileEntryRecord* entry, const char16_t* outputPath, int depthBase) override;
  int SetListCallback(ListProgressCallback callback, void* context) override;
  // kListReadToEnd, kListLogUnreadable, or the list callback's non-zero answer.
  int ListByType(const char16_t* extensionFilter, std::vector<FileEntryRecord>* out) override;
  // Walks the store: only the order of the listing is held, not its records.
  int VisitByType(const char16_t* extensionFilter, ListedEntryVisitor& visitor) override;
  // Documents, pictures, audio and video go to a preview file whose path is
  // written to tempPath (kTempPathChars); anything else to the caller's
  // buffer, at most *bufferSize bytes, and *bufferSize tells how many.
  int ReadEntryData(const FileEntryRecord* entry, char16_t* tempPath, uint8_t* buffer,
                    uint32_t* bufferSize, ListProgressCallback callback, void* context) override;

  // Later scans keep their results in memory and write no log: for fuzzing
  // and for tests that are not about the saved log.
  void KeepResultsInMemory() { resultsInMemory_ = true; }
  // The store of the last scan (nullptr before one), for tests and tools.
  ScanResultStore* store() { return store_.get(); }
  // Name of the store's scan log, empty before a scan.
  const std::u16string& logName() const { return logName_; }

  // The log name itself when no file of that name is in the current history
  // folder, else name_1, name_2, ...: a log of an earlier scan with the same
  // name (the same area in the same minute) is kept, never mixed with.
  static std::u16string UnusedLogName(const std::u16string& name);

 protected:
  // Copies at most byteLimit bytes of the entry's data to sink, in order.
  // Returns 0, a documented status (engine-private codes mapped), or the
  // sink's non-zero answer.
  virtual int CopyEntryData(const FileEntryRecord& entry, uint64_t byteLimit,
                            const DataSink& sink) = 0;
  // Refuses an entry before any output file is made for it; 0 lets it be copied.
  virtual int CheckEntry(const FileEntryRecord& entry) { return kErrorSuccess; }
  // The store key of a folder's children at a depth. The default: the
  // folder's entryKey, and for the root (folder == nullptr) key 0, which the
  // store reads as its first key.
  virtual FolderKey FolderKeyOf(const FileEntryRecord* folder, int depth) const;

  // Replaces the store by one on that log (created when missing, reopened
  // with what it holds when present) and hands it the list callback.
  int StartStore(const std::u16string& logName);
  void DropStore();

  // The scan progress callback with the handed scale; 0 when none is set.
  int ReportScanProgress(int percent, int secondsLeft, uint64_t sectorsDone = 0,
                         uint64_t sectorsTotal = 0, uint64_t filesFound = 0);
  bool hasScanProgress() const { return progress_ != nullptr; }
  int progressScale() const { return progressScale_; }
  // The message callback for one output file; 0 when none is set.
  int ReportFile(int percent, int status, const std::u16string& outputPath);

 private:
  int RecoverFile(const FileEntryRecord& entry, const std::string& path);
  int RecoverFolder(const FileEntryRecord& folder, const std::string& path, int depth);

  std::unique_ptr<ScanResultStore> store_;
  std::u16string logName_;
  bool resultsInMemory_ = false;
  ScanProgressCallback progress_ = nullptr;
  MessageCallback message_ = nullptr;
  void* context_ = nullptr;
  int progressScale_ = 100;
  ListProgressCallback listCallback_ = nullptr;
  void* listContext_ = nullptr;
};

}  // namespace pellmoor
