#pragma once
// ext2/3/4 volumes are recognised but not recovered from: this engine keeps
// the area open and scans to an empty result.

#include "engine/engine_status.h"
#include "engine/recovery_engine.h"
#include "platform/os_file.h"

namespace pellmoor {

class CFastExtRecovery final : public IFileRecoveryParse {
 public:
  ~CFastExtRecovery() override;

  int OpenImage(const char16_t* imagePath, char16_t driveLetter) override;
  int OpenDisk(int diskNumber, uint64_t startSector, uint64_t sectorCount,
               char16_t driveLetter) override;
  int SetScanCallbacks(ScanProgressCallback, MessageCallback, void*, int) override { return 0; }
  int Scan(const char16_t*) override { return 0; }
  int ListFolder(const FileEntryRecord*, int, std::vector<FileEntryRecord>*) override { return 0; }
  int CountFiles(const FileEntryRecord*, int, uint32_t* count) override;
  uint64_t GetEntryCount() override { return 0; }
  int GetEntryPath(const FileEntryRecord*, char16_t* path, int pathChars) override;
  int Recover(const FileEntryRecord*, const char16_t*, int) override { return 0; }
  int NextFreeRange(uint64_t*, uint64_t* sectorCount) override;
  int SetListCallback(ListProgressCallback, void*) override { return 0; }
  // An empty log read to its end, as any engine that found nothing.
  int ListByType(const char16_t*, std::vector<FileEntryRecord>*) override { return kListReadToEnd; }
  int LoadAllocationBitmap() override { return 0; }
  int ReadEntryData(const FileEntryRecord*, char16_t*, uint8_t*, uint32_t*, ListProgressCallback,
                    void*) override {
    return 0;
  }

 private:
  OsHandle device_ = kInvalidHandle;
  uint64_t startSector_ = 0;
  uint64_t sectorCount_ = 0;
  char16_t driveLetter_ = 0;
};

}  // namespace pellmoor
