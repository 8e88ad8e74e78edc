#pragma once
// The quick engine of exFAT volumes: walks the folder tree for deleted entry
// sets and the folders that hold them, recovers them from the clusters a
// deletion left behind, and offers the allocation bitmap's free runs to the
// deep scan.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/store_backed_recovery.h"
#include "fs/exfat/exfat_allocation_bitmap.h"
#include "fs/exfat/exfat_boot_params.h"
#include "fs/exfat/exfat_folder_walk.h"
#include "fs/exfat/exfat_volume.h"
#include "platform/os_error.h"
#include "storage/area_open.h"
#include "storage/sector_reader.h"

namespace pellmoor {

class CFastExfatRecovery final : public CStoreBackedRecovery {
 public:
  CFastExfatRecovery();
  ~CFastExfatRecovery() override;

  int OpenImage(const char16_t* imagePath, char16_t driveLetter) override;
  int OpenDisk(int diskNumber, uint64_t startSector, uint64_t sectorCount,
               char16_t driveLetter) override;
  int Scan(const char16_t* savedLogName) override;
  // kFreeRangeAnswered; the free run at or after *sector, empty when none is left.
  int NextFreeRange(uint64_t* sector, uint64_t* sectorCount) override;
  // 0 when the bitmap the root names was read, else its status (the deep
  // scan then reads the whole area).
  int LoadAllocationBitmap() override;

  // For tests and tools: the geometry after a successful open.
  const ExfatBootParams& params() const { return volume_.params; }

 protected:
  int CopyEntryData(const FileEntryRecord& entry, uint64_t byteLimit, const DataSink& sink) override;
  // The root, and a folder whose entryKey is 0, are the root cluster.
  FolderKey FolderKeyOf(const FileEntryRecord* folder, int depth) const override;

 private:
  int ReadBootRegion(OsHandle handle, uint64_t byteOffset);
  int OpenArea(int status, const OpenedArea& area);
  int FinishOpen(uint64_t startSector, uint64_t areaBytes, uint32_t deviceSectorSize);
  void EmitMarkedFolders(const ExfatFolderWalk& walk);
  // Reads the bitmap the root names once; its status.
  int EnsureBitmap();

  bool opened_ = false;
  int openStatus_ = kErrorNotReady;
  char16_t driveLetter_ = 0;
  std::vector<uint8_t> bootRegion_;
  SectorReader reader_;
  ExfatFat fat_;
  ExfatVolume volume_;
  ExfatAllocationBitmap bitmap_;
  int bitmapStatus_ = kErrorNotReady;
  bool bitmapTried_ = false;
};

}  // namespace pellmoor
