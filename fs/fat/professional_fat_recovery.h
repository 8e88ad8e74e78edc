#pragma once
// The deep engine of FAT volumes: rebuilds folders and files from directory
// sectors found anywhere in an area, when the boot sector and the FAT can no
// longer be trusted (a reformat, a repartition, a former volume elsewhere).
// It never reads a FAT. The deep-scan coordinator hands it folder starts (a
// "." and a ".." entry) and other directory sectors in ascending order; the
// "." entries name the cluster they lie in, from which the layout of each
// volume (sectors per cluster, where cluster 2 begins) is inferred. Entries
// that no layout can place yet wait until one can.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "engine/recovery_engine.h"
#include "engine/scan_result_store.h"
#include "platform/os_error.h"
#include "storage/sector_reader.h"

namespace pellmoor {

// The layout of one FAT volume as far as folders and files need it.
struct FatGeometry {
  uint32_t sectorsPerCluster = 0;
  uint32_t dataStart = 0;   // sector of cluster 2, relative to areaStart
  uint64_t areaStart = 0;   // absolute sector the volume's sectors count from
  bool operator==(const FatGeometry&) const = default;
};

// A folder start that no known layout explained when it came: the cluster
// its "." entry names and the absolute sector where it was found.
struct GeometryAnchor {
  uint32_t cluster = 0;
  uint64_t sector = 0;
};

class CProfessionalFatRecovery final : public IFileRecoveryParse {
 public:
  CProfessionalFatRecovery();
  ~CProfessionalFatRecovery() override;
  CProfessionalFatRecovery(const CProfessionalFatRecovery&) = delete;
  CProfessionalFatRecovery& operator=(const CProfessionalFatRecovery&) = delete;

  // The engine interface. Scan, NextFreeRange and LoadAllocationBitmap do
  // nothing: the coordinator drives the scan through the calls below.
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
  const std::u16string& logName() const { return logName_; }
  const std::vector<FatGeometry>& geometries() const { return geometries_; }

 private:
  int OpenReader(uint64_t startSector, uint64_t sectorCount);
  std::u16string NewLogName() const;
  FolderKey KeyOf(const FileEntryRecord* folder, int depth) const;

  bool opened_ = false;
  int openStatus_ = kErrorNotReady;
  char16_t driveLetter_ = 0;
  uint32_t sectorSize_ = 512;
  uint64_t areaStart_ = 0;
  uint64_t sectorCount_ = 0;
  uint32_t rootCluster_ = 2;
  SectorReader reader_;
  std::unique_ptr<ScanResultStore> store_;
  std::u16string logName_;

  std::vector<FatGeometry> geometries_;
  bool bootGeometry_ = false;
  std::vector<GeometryAnchor> anchors_;

  ScanProgressCallback progress_ = nullptr;
  MessageCallback message_ = nullptr;
  void* context_ = nullptr;
  int progressScale_ = 100;
  ListProgressCallback listCallback_ = nullptr;
  void* listContext_ = nullptr;
};

}  // namespace pellmoor
