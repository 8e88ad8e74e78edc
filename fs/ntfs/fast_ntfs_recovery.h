#pragma once
// The quick engine for NTFS volumes: it reads the master file table record by
// record, keeps every file record that is neither in use nor a folder (a
// deleted file), rebuilds the folders above each from the parent references
// of its names, and recovers files and whole folders straight from the
// volume's clusters.

#include <cstdint>
#include <ctime>
#include <deque>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/allocation_bitmap.h"
#include "fs/ntfs/ntfs_volume.h"
#include "engine/recovery_engine.h"
#include "engine/scan_result_store.h"
#include "platform/os_error.h"

namespace pellmoor {

// "Fast_%lld_%d%d%d%d%2d": area start, year, month, day, hour, minute (the
// minute right-aligned in two places).
std::u16string FastScanLogName(uint64_t areaStart, const std::tm& localTime);

class CFastNtfsRecovery final : public IFileRecoveryParse {
 public:
  CFastNtfsRecovery();
  ~CFastNtfsRecovery() override;

  int OpenImage(const char16_t* imagePath, char16_t driveLetter) override;
  int OpenDisk(int diskNumber, uint64_t startSector, uint64_t sectorCount,
               char16_t driveLetter) override;
  int SetScanCallbacks(ScanProgressCallback progress, MessageCallback message, void* context,
                       int progressScale) override;
  int Scan(const char16_t* savedLogName) override;
  int ListFolder(const FileEntryRecord* folder, int depth,
                 std::vector<FileEntryRecord>* out) override;
  int CountFiles(const FileEntryRecord* folder, int depth, uint32_t* count) override;
  uint64_t GetEntryCount() override;
  int GetEntryPath(const FileEntryRecord* entry, char16_t* path, int pathChars) override;
  int Recover(const FileEntryRecord* entry, const char16_t* outputPath, int depthBase) override;
  int NextFreeRange(uint64_t* sector, uint64_t* sectorCount) override;
  int SetListCallback(ListProgressCallback callback, void* context) override;
  int ListByType(const char16_t* extensionFilter, std::vector<FileEntryRecord>* out) override;
  int LoadAllocationBitmap() override;
  int ReadEntryData(const FileEntryRecord* entry, char16_t* tempPath, uint8_t* buffer,
                    uint32_t* bufferSize, ListProgressCallback callback, void* context) override;

  // The steps of a scan, reachable for tests and fuzzing. ProcessFileRecord
  // takes the raw bytes of one record (recordBytes long) and applies the
  // fix-up itself; pass 0 is the MFT pass, pass 1 the folder pass.
  int ProcessFileRecord(uint8_t* record, std::size_t size, int pass, uint32_t recordNumber);
  // Starts an empty store of that log name, as a scan does before its passes.
  int BeginStore(const std::u16string& logName);
  ScanResultStore* store() { return store_.get(); }
  const NtfsVolume& volume() const { return volume_; }
  const std::vector<uint32_t>& folderQueue() const { return folderQueue_; }

 private:
  struct WorkItem {
    FileEntryRecord entry;
    std::string outputFolder;  // the folder the entry was found to belong in
    uint32_t depth = 0;        // the entry's folder depth in the store
  };

  int OpenArea(SectorReader reader, uint64_t bootOffset, uint64_t areaStart,
               uint64_t areaSectors, char16_t driveLetter);
  int MftPass();
  int FolderPass();
  int ReportScanProgress(int percent);
  void QueueFolder(uint32_t record);
  // Depth of the folders between a parent and the root; queues each folder.
  uint32_t ClimbParents(uint32_t parent);
  void WriteLostFolder(uint32_t record);
  uint32_t CheckContent(const FileEntryRecord& entry, const uint8_t* record, std::size_t size);
  // Writes one file's data to path.
  int RecoverEntry(const FileEntryRecord& entry, const std::string& path);
  int ReportFile(int percent, int status, const std::string& path);

  NtfsVolume volume_;
  int openStatus_ = kErrorInvalidHandle;
  char16_t driveLetter_ = 0;
  std::vector<uint8_t> chunk_;
  AllocationBitmap bitmap_;
  std::vector<uint32_t> folderQueue_;
  std::unordered_set<uint32_t> queued_;
  std::unique_ptr<ScanResultStore> store_;

  ScanProgressCallback progress_ = nullptr;
  MessageCallback message_ = nullptr;
  void* context_ = nullptr;
  int progressScale_ = 100;
  ListProgressCallback listCallback_ = nullptr;
  void* listContext_ = nullptr;

  uint64_t scanStartMs_ = 0;
  uint64_t lastEstimateMs_ = 0;
  int secondsLeft_ = -1;
  uint64_t sectorsDone_ = 0;
  uint64_t sectorsTotal_ = 0;

  std::deque<WorkItem> workQueue_;
  std::string currentOutputFolder_;
};

}  // namespace pellmoor
