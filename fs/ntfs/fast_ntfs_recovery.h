#pragma once
// The quick engine for NTFS volumes: it reads the master file table record by
// record, keeps every file record that is neither in use nor a folder (a
// deleted file), rebuilds the folders above each from the parent references
// of its names, and recovers files and whole folders straight from the
// volume's clusters.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/allocation_bitmap.h"
#include "engine/dropped_records.h"
#include "engine/store_backed_recovery.h"
#include "fs/ntfs/ntfs_volume.h"
#include "platform/os_error.h"

namespace pellmoor {

class CFastNtfsRecovery final : public CStoreBackedRecovery {
 public:
  CFastNtfsRecovery();
  ~CFastNtfsRecovery() override;

  int OpenImage(const char16_t* imagePath, char16_t driveLetter) override;
  int OpenDisk(int diskNumber, uint64_t startSector, uint64_t sectorCount,
               char16_t driveLetter) override;
  int Scan(const char16_t* savedLogName) override;
  // kFreeRangeAnswered; the run after *sector, empty when none is left.
  int NextFreeRange(uint64_t* sector, uint64_t* sectorCount) override;
  int LoadAllocationBitmap() override;

  // The steps of a scan, reachable for tests and fuzzing. ProcessFileRecord
  // takes the raw bytes of one record (recordBytes long) and applies the
  // fix-up itself; pass 0 is the MFT pass, pass 1 the folder pass. It
  // answers with the readers' own codes (kNtfsNoFileSignature).
  int ProcessFileRecord(uint8_t* record, std::size_t size, int pass, uint32_t recordNumber);
  // Starts an empty store of that log name, as a scan does before its passes.
  int BeginStore(const std::u16string& logName);
  const NtfsVolume& volume() const { return volume_; }
  // File records the last scan could not process (see DroppedRecords).
  uint64_t droppedRecords() const { return dropped_.count(); }

 protected:
  int CopyEntryData(const FileEntryRecord& entry, uint64_t byteLimit, const DataSink& sink) override;
  FolderKey FolderKeyOf(const FileEntryRecord* folder, int depth) const override;

 private:
  int OpenArea(SectorReader reader, uint64_t bootOffset, uint64_t areaStart,
               uint64_t areaSectors, char16_t driveLetter);
  int MftPass();
  int FolderPass();
  int ReportScanProgress(int percent);
  void QueueFolder(uint32_t record);
  // Depth of the folders between a parent and the root; queues each folder.
  uint32_t ClimbParents(uint32_t parent);
  void WriteLostFolder(uint32_t record);
  ContentState CheckContent(const FileEntryRecord& entry, const uint8_t* record, std::size_t size);

  NtfsVolume volume_;
  int openStatus_ = kErrorInvalidHandle;
  char16_t driveLetter_ = 0;
  std::vector<uint8_t> chunk_;
  AllocationBitmap bitmap_;
  std::vector<uint32_t> folderQueue_;
  std::unordered_set<uint32_t> queued_;
  DroppedRecords dropped_;
  // Folder record -> folders from it up to the root: each folder's record is
  // read once, however many deleted files name it as their parent.
  std::unordered_map<uint32_t, uint32_t> folderDepth_;

  uint64_t scanStartMs_ = 0;
  uint64_t lastEstimateMs_ = 0;
  int secondsLeft_ = -1;
  uint64_t sectorsDone_ = 0;
  uint64_t sectorsTotal_ = 0;
};

}  // namespace pellmoor
