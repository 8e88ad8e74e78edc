#pragma once
// The quick engine of FAT12/16/32 volumes: walks the folder tree for deleted
// files and the folders that hold them, and recovers them from the clusters a
// deletion left behind.

#include <cstdint>
#include <string>

#include "engine/store_backed_recovery.h"
#include "fs/fat/fat_allocation_bitmap.h"
#include "fs/fat/fat_boot_params.h"
#include "fs/fat/fat_folder_walk.h"
#include "fs/fat/fat_table.h"
#include "fs/fat/fat_volume.h"
#include "platform/os_error.h"
#include "storage/area_open.h"
#include "storage/sector_reader.h"

namespace pellmoor {

class CFastFatRecovery final : public CStoreBackedRecovery {
 public:
  static constexpr uint32_t kBootCopyBytes = 4096;

  CFastFatRecovery();
  ~CFastFatRecovery() override;

  int OpenImage(const char16_t* imagePath, char16_t driveLetter) override;
  int OpenDisk(int diskNumber, uint64_t startSector, uint64_t sectorCount,
               char16_t driveLetter) override;
  int Scan(const char16_t* savedLogName) override;
  // kFreeRangeAnswered; the run after *sector, empty when none is left.
  int NextFreeRange(uint64_t* sector, uint64_t* sectorCount) override;
  int LoadAllocationBitmap() override;

  // For tests and tools: the geometry after a successful open.
  const FatBootParams& params() const { return volume_.params; }

 protected:
  int CopyEntryData(const FileEntryRecord& entry, uint64_t byteLimit, const DataSink& sink) override;
  // Clusters above kMaxFatClusterBytes: kErrorWriteFault, before any output is made.
  int CheckEntry(const FileEntryRecord& entry) override;
  // The root, and a folder whose entryKey is 0, are the root cluster.
  FolderKey FolderKeyOf(const FileEntryRecord* folder, int depth) const override;

 private:
  int ReadBootSector(OsHandle handle, uint64_t byteOffset);
  int OpenArea(int status, const OpenedArea& area);
  int FinishOpen(uint64_t startSector, uint64_t areaBytes, uint32_t deviceSectorSize);
  void EmitMarkedFolders(const FatFolderWalk& walk);

  bool opened_ = false;
  int openStatus_ = kErrorNotReady;
  char16_t driveLetter_ = 0;
  uint32_t sectorSize_ = 512;
  uint8_t bootCopy_[kBootCopyBytes] = {};
  SectorReader reader_;
  FatTable fat_;
  FatVolume volume_;
  FatAllocationBitmap bitmap_;
};

}  // namespace pellmoor
