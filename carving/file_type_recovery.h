#pragma once
// The engine of files found by their content alone. It does not walk a disk
// itself: the deep-scan coordinator hands it every sector that no file-system
// rebuild claims, through CarveAt, and each file carved there becomes one
// record of its own scan log ("File_Type_…"). Afterwards it lists, previews
// and recovers those files like any other engine.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "carving/jpeg_seam_search.h"
#include "engine/engine_status.h"
#include "engine/store_backed_recovery.h"
#include "signatures/carve_source.h"
#include "storage/sector_reader.h"

namespace pellmoor {

// "File_Type_%lld_%d%d%d%d%2d": area start, year, month, day, hour, minute.
std::u16string FileTypeScanLogName(uint64_t areaStart, const std::tm& localTime);

// The sectors a caller moves on by after a file of that type and size was
// carved at a sector: 1 for files sized by a header field (the field may lie,
// so their inside is searched on), the file's sectors for files sized by
// scanning (their inside was searched while they were sized).
uint64_t SectorsConsumedByCarvedFile(int fileTypeCode, uint64_t size, uint32_t sectorSize);

class CFileTypeRecovery final : public CStoreBackedRecovery {
 public:
  CFileTypeRecovery();
  ~CFileTypeRecovery() override;

  int OpenImage(const char16_t* imagePath, char16_t driveLetter) override;
  int OpenDisk(int diskNumber, uint64_t startSector, uint64_t sectorCount,
               char16_t driveLetter) override;
  // Also the callbacks the catalogue's size rules report to while this engine carves.
  int SetScanCallbacks(ScanProgressCallback progress, MessageCallback message, void* context,
                       int progressScale) override;
  // Carving is driven by the coordinator; there is nothing to scan here.
  int Scan(const char16_t* savedLogName) override;
  // Carved files form one flat list: only the root lists anything.
  int ListFolder(const FileEntryRecord* folder, int depth,
                 std::vector<FileEntryRecord>* out) override;
  int CountFiles(const FileEntryRecord* folder, int depth, uint32_t* count) override;
  // An empty run: carving keeps no allocation map.
  int NextFreeRange(uint64_t* sector, uint64_t* sectorCount) override;
  int LoadAllocationBitmap() override;

  // The coordinator's opens: the log name is its own (a resumed scan passes
  // the name of the log it continues, which is then appended to).
  int OpenForCarving(uint32_t sectorSize, int diskNumber, const std::u16string& logName,
                     char16_t driveLetter);
  int OpenImageForCarving(uint32_t sectorSize, const std::u16string& logName,
                          char16_t driveLetter, const std::u16string& imagePath);

  // Identifies and sizes the file that may start at startSector (sector holds
  // its first length bytes) and stores it. 0 when a file was carved; 87 when
  // nothing carvable starts there; kStatusCancelled when sizing was
  // cancelled. On success *consumed tells how many sectors the caller moves
  // on by (SectorsConsumedByCarvedFile) and *filesFound grows by one;
  // otherwise both keep the caller's values.
  int CarveAt(uint32_t sectorSize, const uint8_t* sector, uint32_t length, uint64_t startSector,
              uint64_t progressBase, uint64_t progressTotal, int32_t secondsLeft,
              const SectorReader& reader, uint64_t* consumed, uint64_t* filesFound);

  // Forgets what files carved so far left behind (the transport streams
  // already carved): a new deep scan begins.
  void BeginCarvingRun() { session_ = CarvingSession{}; }
  CarvingSession& carvingSession() { return session_; }

  // What the file system of the area tells the search for a broken JPEG's
  // continuation: its cluster size (0: not known) and which sectors its
  // free-space map counts free (empty: no map, every sector).
  void SetClusterLayout(uint32_t clusterBytes, std::function<bool(uint64_t sector)> isFree);

  // Writes pending records to the log.
  int FlushLog();
  // Cuts the records of files carved at or after sector from the end of a
  // log that is not open (carving appends in sector order), so that a scan
  // resumed from that sector finds them once again, not twice.
  static int DropRecordsFrom(const std::u16string& logPath, uint64_t sector);

 protected:
  // The carved bytes: from the record's start sector (then from its second
  // run, for a file in two pieces), read whole sectors 64 KiB at a time,
  // delivered up to byteLimit.
  int CopyEntryData(const FileEntryRecord& entry, uint64_t byteLimit, const DataSink& sink) override;

 private:
  char16_t driveLetter_ = 0;
  uint32_t sectorSize_ = 512;
  SectorReader reader_;
  int openStatus_ = kErrorNotReady;
  uint32_t clusterBytes_ = 0;
  std::function<bool(uint64_t sector)> isFree_;

  ScanProgressCallback progress_ = nullptr;
  MessageCallback message_ = nullptr;
  void* context_ = nullptr;
  int progressScale_ = 100;
  CarvingSession session_;
};

}  // namespace pellmoor
