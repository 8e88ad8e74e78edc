#pragma once
// The deep engine for NTFS: it rebuilds files from file records found
// anywhere in an area (a reformatted or repartitioned disk, a volume whose
// boot sector or MFT start is gone). The deep-scan coordinator hands it every
// sector that starts a plausible file record; the engine stores the file the
// record describes, places it on the former volume whose MFT it belongs to,
// climbs its parent folders as far as they can still be read, and at the end
// stores those folders (or "LostFolder<n>" where a folder's record is gone).
// It reads data from the record found, never by walking an MFT.

#include <cstdint>
#include <ctime>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/dropped_records.h"
#include "engine/memory_budget.h"
#include "engine/scan_result_store.h"
#include "engine/store_backed_recovery.h"
#include "fs/ntfs/deep_mft_map.h"
#include "fs/ntfs/ntfs_file_data.h"
#include "fs/ntfs/ntfs_runs.h"
#include "fs/ntfs/ntfs_volume.h"
#include "platform/os_error.h"

namespace pellmoor {

// "Pro_Ntfs_%lld_%d%d%d%d%2d": area start, year, month, day, hour, minute.
std::u16string ProNtfsScanLogName(uint64_t areaStart, const std::tm& localTime);

// Sectors per cluster to assume for an area before any record tells: the
// cluster size that formatting gives a volume of that size.
uint32_t DefaultSectorsPerCluster(uint32_t sectorSize, uint64_t sectors);

// Passes of ProcessFoundRecord.
inline constexpr int kDeepPassFiles = 0;
inline constexpr int kDeepPassFolders = 1;

// The engine's working memory (MFT maps, pending folders, the store's folder
// relations) stays below this; past it new records are counted, not stored.

// A folder met while climbing parents, to be stored by the folder pass.
struct PendingFolder {
  uint32_t recordNumber = 0;
  DeepPlacement placement;
};

class CProfessionalNtfsRecovery final : public CStoreBackedRecovery {
 public:
  CProfessionalNtfsRecovery();
  ~CProfessionalNtfsRecovery() override;

  int OpenImage(const char16_t* imagePath, char16_t driveLetter) override;
  int OpenDisk(int diskNumber, uint64_t startSector, uint64_t sectorCount,
               char16_t driveLetter) override;
  // The coordinator drives the scan; Scan and LoadAllocationBitmap do nothing
  // and answer 0, NextFreeRange answers an empty run (no allocation map).
  int Scan(const char16_t* savedLogName) override;
  int NextFreeRange(uint64_t* sector, uint64_t* sectorCount) override;
  int LoadAllocationBitmap() override;

  // --- The deep scan, in the order the coordinator calls it. ---

  // Starts the store: a new "Pro_Ntfs_" log when logName is null or empty,
  // else reopens that saved log (a resumed scan). The MFT map is kept.
  int BeginNtfsDeepScan(const char16_t* logName);
  // One record found at an absolute sector; size bytes are readable (at least
  // a record). Pass 0 stores files; pass 1 (from the folder pass) stores the
  // folder recordNumber. 0, 87 for a record whose offsets contradict each
  // other, -1 without "FILE" or before the engine is open and begun.
  int ProcessFoundRecord(uint8_t* record, std::size_t size, uint64_t sector, int pass,
                         uint32_t recordNumber);
  // Stores every folder met while climbing; 0, or the status of a failed read.
  int FinishNtfsDeepScan();

  // --- Steps of the scan, reachable for tests and the coordinator. ---

  // Cluster size from a file record's first non-resident data attribute
  // (allocated size over clusters listed); 0 when it tells nothing. A value
  // stays in force for the records that follow.
  uint32_t InferSectorsPerCluster(const uint8_t* record, std::size_t size);
  // Which former volume holds the record number n found at sector.
  DeepPlacement LocateVolumeStart(uint64_t sector, uint32_t recordNumber) const;
  // Queues the folders from parent up to the root; *depth counts them (gone
  // ones included). 0, or the status of a failed read.
  int ClimbDeepParents(uint32_t parent, const DeepPlacement& placement, uint32_t* depth);

  const MftMap& mftMap() const { return mftMap_; }
  const std::vector<PendingFolder>& pendingFolders() const { return pendingFolders_; }
  uint32_t sectorsPerCluster() const { return sectorsPerCluster_; }
  uint32_t sectorSize() const { return sectorSize_; }
  uint32_t recordBytes() const { return recordBytes_; }
  // Records left out because the memory budget was spent.
  uint64_t recordsOverBudget() const { return recordsOverBudget_; }
  // Empty, or what the memory budget made the last scan leave out.
  ScanNoteList memoryNote() const;
  // Empty, or how many folder records the last scan could not process.
  ScanNoteList droppedNote() const { return dropped_.Note(ScanNoteKind::kNtfsFolderRecordsDropped); }
  uint64_t droppedRecords() const { return dropped_.count(); }
  // A budget of its own (a small one for tests), or the deep scan's shared
  // one (kRebuildMemoryBudget unless set); set before a scan.
  void SetMemoryBudget(uint64_t bytes) { budget_.UseOwnBudget(bytes); }
  void DrawFrom(MemoryBudget* shared) { budget_.DrawFrom(shared); }

 private:
  int OpenArea(SectorReader reader, uint64_t areaStart, uint64_t areaSectors, uint32_t sectorSize,
               char16_t driveLetter);
  void SeedFromBootSector();
  int ProcessRecord(uint8_t* record, std::size_t size, uint64_t sector, int pass,
                    uint32_t recordNumber, const DeepPlacement* known);
  void RegisterMft(const uint8_t* record, uint64_t sector);
  void WriteLostFolder(uint32_t recordNumber, uint64_t sector, const DeepPlacement& placement);
  void QueueFolder(uint32_t recordNumber, const DeepPlacement& placement);
  // Points the reader at the placement's volume (its clusters and MFT runs).
  void SelectVolume(const DeepPlacement& placement);
  // recordBytes raw bytes at an absolute sector, without the fix-up.
  int ReadRawRecord(uint64_t sector, std::vector<uint8_t>* record) const;
  ContentState CheckContent(const FileEntryRecord& entry, const uint8_t* record, std::size_t size);
  // The placement to read a stored entry's data with.
  DeepPlacement PlacementOf(const FileEntryRecord& entry) const;
  bool WithinBudget(uint64_t moreBytes);
  // The parent of the folder recordNumber whose record lies at sector, or
  // 0xFFFFFFFF when that record is no such folder.
  int ParentOfFolderAt(uint64_t sector, uint32_t recordNumber, uint32_t* parent);

  struct CachedFolder {
    uint32_t recordNumber;
    uint32_t parent;
  };

 public:
  // Copies at most byteLimit bytes of a stored entry's data, read from the
  // record at its metaSector: resident bytes as they are, runs (gathered
  // through an attribute list) cluster by cluster, sparse runs as zeros.
  int CopyEntryData(const FileEntryRecord& entry, uint64_t byteLimit, const DataSink& sink) override;

 protected:
  // The root lists what the root folder (record 5) holds, lost folders included.
  FolderKey FolderKeyOf(const FileEntryRecord* folder, int depth) const override;

 private:
  MftMap mftMap_;
  std::vector<PendingFolder> pendingFolders_;
  std::unordered_set<uint32_t> pendingNumbers_;
  BudgetDraws budget_;
  uint64_t recordsOverBudget_ = 0;
  DroppedRecords dropped_;
  std::unordered_map<uint64_t, CachedFolder> folderParents_;
  std::vector<uint32_t> climbVisited_;
  std::vector<uint8_t> climbRecord_;

  NtfsVolume disk_;  // the whole device; its geometry is switched to one volume per read
  int openStatus_ = kErrorInvalidHandle;
  char16_t driveLetter_ = 0;
  uint64_t areaStart_ = 0;
  uint64_t areaSectors_ = 0;
  uint32_t sectorSize_ = 512;
  uint32_t recordSectors_ = 2;
  uint32_t recordBytes_ = 1024;
  int fixupCount_ = 2;
  int fixupStride_ = 512;
  uint32_t sectorsPerCluster_ = 8;
};

}  // namespace pellmoor
