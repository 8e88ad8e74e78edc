#pragma once
// The quick engine of FAT12/16/32 volumes: walks the folder tree for deleted
// files and the folders that hold them, and recovers them from the clusters a
// deletion left behind.

#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/recovery_engine.h"
#include "engine/scan_result_store.h"
#include "fs/fat/fat_allocation_bitmap.h"
#include "fs/fat/fat_boot_params.h"
#include "fs/fat/fat_folder_walk.h"
#include "fs/fat/fat_table.h"
#include "fs/fat/fat_volume.h"
#include "platform/os_error.h"
#include "storage/sector_reader.h"

namespace pellmoor {

class CFastFatRecovery final : public IFileRecoveryParse {
 public:
  static constexpr uint32_t kBootCopyBytes = 4096;

  CFastFatRecovery();
  ~CFastFatRecovery() override;
  CFastFatRecovery(const CFastFatRecovery&) = delete;
  CFastFatRecovery& operator=(const CFastFatRecovery&) = delete;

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

  // For tests and tools: the geometry after a successful open.
  const FatBootParams& params() const { return volume_.params; }
  const std::u16string& logName() const { return logName_; }

 private:
  struct RecoveryItem {
    FileEntryRecord record;
    std::string folder;        // its own output folder (not used for the first item)
    int depth = 0;             // depth of the folder in the store
  };

  int OpenArea(uint64_t byteOffset, uint64_t areaBytes);
  int ReadBootSector(OsHandle handle, uint64_t byteOffset);
  int FinishOpen(uint64_t startSector, uint64_t areaBytes, uint32_t deviceSectorSize);
  FolderKey KeyOf(const FileEntryRecord* folder, int depth) const;
  void EmitMarkedFolders(const FatFolderWalk& walk);
  std::u16string NewLogName() const;
  int ExtractFile(const FileEntryRecord* entry, const std::string& outputPath);
  std::string UniqueChildPath(const std::string& folder, const std::string& name, bool isFolder);
  int ReportProgress(int percent, int secondsLeft);

  bool opened_ = false;
  int openStatus_ = kErrorNotReady;
  char16_t driveLetter_ = 0;
  uint32_t sectorSize_ = 512;
  uint8_t bootCopy_[kBootCopyBytes] = {};
  SectorReader reader_;
  FatTable fat_;
  FatVolume volume_;
  FatAllocationBitmap bitmap_;
  std::unique_ptr<ScanResultStore> store_;
  std::u16string logName_;

  ScanProgressCallback progress_ = nullptr;
  MessageCallback message_ = nullptr;
  void* context_ = nullptr;
  int progressScale_ = 100;
  ListProgressCallback listCallback_ = nullptr;
  void* listContext_ = nullptr;

  std::deque<RecoveryItem> recoveryQueue_;
  std::string currentOutputFolder_;
  std::set<std::string> writtenPaths_;  // files written by the current Recover
};

}  // namespace pellmoor
