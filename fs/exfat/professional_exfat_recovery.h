#pragma once
// The deep engine of exFAT volumes: rebuilds folders and files from directory
// sectors found anywhere in the area (ExfatDeepScan), when the bitmap, FAT
// and root can no longer be trusted (a reformat, a camera's new file
// system). The deep-scan coordinator hands it the sectors; files are read
// from their first cluster on in one stretch.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "engine/store_backed_recovery.h"
#include "fs/exfat/exfat_deep_scan.h"
#include "platform/os_error.h"
#include "storage/sector_reader.h"

namespace pellmoor {

class CProfessionalExfatRecovery final : public CStoreBackedRecovery {
 public:
  CProfessionalExfatRecovery();
  ~CProfessionalExfatRecovery() override;

  // Opening keeps the area; the scan itself is driven by the calls below, so
  // Scan and LoadAllocationBitmap do nothing.
  int OpenImage(const char16_t* imagePath, char16_t driveLetter) override;
  int OpenDisk(int diskNumber, uint64_t startSector, uint64_t sectorCount,
               char16_t driveLetter) override;
  int Scan(const char16_t* savedLogName) override;
  // kFreeRangeAnswered with an empty run: the engine has no allocation map.
  int NextFreeRange(uint64_t* sector, uint64_t* sectorCount) override;
  int LoadAllocationBitmap() override;

  // The deep scan, in this order. BeginExfatDeepScan empties what an earlier
  // scan found and opens the scan log: a saved log of that name is reopened,
  // null or empty makes a new "Pro_Exfat_..." log.
  int BeginExfatDeepScan(const char16_t* logName);
  // Takes the layout of the area's own exFAT boot region, when it has one.
  int SeedBootGeometry();
  // One sector of sectorSize() bytes and its absolute number, ascending.
  int AddDirectorySector(std::span<const uint8_t> sector, uint64_t absoluteSector);
  int FinishExfatDeepScan();

  uint32_t sectorSize() const { return sectorSize_; }
  bool hasGeometry() const { return deep_ && deep_->hasGeometry(); }
  ScanNoteList memoryNote() const { return deep_ ? deep_->memoryNote() : ScanNoteList(); }
  // A budget of its own for the next scans (tests), or the deep scan's
  // shared one (kRebuildMemoryBudget unless set).
  void SetMemoryBudget(uint64_t bytes) {
    ownBudget_.SetLimit(bytes);
    budget_ = &ownBudget_;
  }
  void DrawFrom(MemoryBudget* shared) { budget_ = shared ? shared : &ownBudget_; }

 protected:
  int CopyEntryData(const FileEntryRecord& entry, uint64_t byteLimit,
                    const DataSink& sink) override;
  // The root is the root cluster at depth 0; a folder is its first cluster.
  FolderKey FolderKeyOf(const FileEntryRecord* folder, int depth) const override;

 private:
  std::u16string NewLogName() const;

  bool opened_ = false;
  int openStatus_ = kErrorNotReady;
  char16_t driveLetter_ = 0;
  uint32_t sectorSize_ = 512;
  uint64_t areaStart_ = 0;
  SectorReader reader_;
  // Before deep_, which gives back what it drew when it goes.
  MemoryBudget ownBudget_;
  MemoryBudget* budget_ = &ownBudget_;
  std::unique_ptr<ExfatDeepScan> deep_;
  uint32_t rootCluster_ = 0;
};

}  // namespace pellmoor
