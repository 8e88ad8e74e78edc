#pragma once
// The deep engine of FAT volumes: rebuilds folders and files from directory
// sectors found anywhere in an area, when the boot sector and the FAT can no
// longer be trusted (a reformat, a repartition, a former volume elsewhere).
// It never reads a FAT to find a file: the deep-scan coordinator hands it
// folder starts (a "." and a ".." entry) and other directory sectors in
// ascending order; the "." entries name the cluster they lie in, from which
// the layout of each volume (sectors per cluster, where cluster 2 begins) is
// inferred. Entries that no layout can place yet wait until one can. Files
// are read from their first cluster on in one stretch.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/store_backed_recovery.h"
#include "fs/fat/fat_deep_scan.h"
#include "fs/fat/fat_geometry.h"
#include "platform/os_error.h"
#include "storage/sector_reader.h"

namespace pellmoor {

class CProfessionalFatRecovery final : public CStoreBackedRecovery {
 public:
  CProfessionalFatRecovery();
  ~CProfessionalFatRecovery() override;

  // Opening keeps the area; the scan itself is driven by the calls below, so
  // Scan, NextFreeRange and LoadAllocationBitmap do nothing.
  int OpenImage(const char16_t* imagePath, char16_t driveLetter) override;
  int OpenDisk(int diskNumber, uint64_t startSector, uint64_t sectorCount,
               char16_t driveLetter) override;
  int Scan(const char16_t* savedLogName) override;
  // kFreeRangeAnswered with an empty run: the engine has no allocation map.
  int NextFreeRange(uint64_t* sector, uint64_t* sectorCount) override;
  int LoadAllocationBitmap() override;

  // The deep scan, in this order. BeginFatDeepScan empties what an earlier
  // scan found and opens the scan log: a saved log of that name is reopened
  // (a resumed scan), null or empty makes a new "Pro_Fat_..." log.
  int BeginFatDeepScan(const char16_t* logName);
  // Takes the area's own boot sector, when it is a FAT one, as the first
  // layout. 0, or the status of a failed read.
  int SeedBootGeometry();
  // One sector of sectorSize() bytes and its absolute number; sectors come in
  // ascending order. A folder start begins with a "." and a ".." entry.
  int AddFolderStart(std::span<const uint8_t> sector, uint64_t absoluteSector);
  int AddFolderSector(std::span<const uint8_t> sector, uint64_t absoluteSector);
  // Places what is still pending and writes the folders that hold found entries.
  int FinishFatDeepScan();

  uint32_t sectorSize() const { return sectorSize_; }
  // The layouts found so far (empty before BeginFatDeepScan).
  const std::vector<FatGeometry>& geometries() const;
  uint32_t rootCluster() const { return deep_ ? deep_->rootCluster() : 2; }
  // Empty, or what the memory budget made the last scan leave out.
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
  int CheckEntry(const FileEntryRecord& entry) override;
  // The root is the root cluster at depth 0; a folder is its first cluster.
  FolderKey FolderKeyOf(const FileEntryRecord* folder, int depth) const override;

 private:
  int OpenReader(uint64_t startSector, uint64_t sectorCount);
  std::u16string NewLogName() const;

  bool opened_ = false;
  int openStatus_ = kErrorNotReady;
  char16_t driveLetter_ = 0;
  uint32_t sectorSize_ = 512;
  uint64_t areaStart_ = 0;
  uint64_t sectorCount_ = 0;
  SectorReader reader_;
  // Before deep_, which gives back what it drew when it goes.
  MemoryBudget ownBudget_;
  MemoryBudget* budget_ = &ownBudget_;
  std::unique_ptr<FatDeepScan> deep_;
};

}  // namespace pellmoor
