#pragma once
// The engine of files found by their content alone. It does not walk a disk
// itself: the deep-scan coordinator hands it every sector that no file-system
// rebuild claims, through CarveAt, and each file carved there becomes one
// record of its own scan log ("File_Type_…"). Afterwards it lists, previews
// and recovers those files like any other engine.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/recovery_engine.h"
#include "engine/scan_result_store.h"
#include "platform/os_error.h"
#include "storage/sector_reader.h"

namespace pellmoor {

class CFileTypeRecovery final : public IFileRecoveryParse {
 public:
  CFileTypeRecovery();
  ~CFileTypeRecovery() override;
  CFileTypeRecovery(const CFileTypeRecovery&) = delete;
  CFileTypeRecovery& operator=(const CFileTypeRecovery&) = delete;

  int OpenImage(const char16_t* imagePath, char16_t driveLetter) override;
  int OpenDisk(int diskNumber, uint64_t startSector, uint64_t sectorCount,
               char16_t driveLetter) override;
  int SetScanCallbacks(ScanProgressCallback progress, MessageCallback message, void* context,
                       int progressScale) override;
  // Carving is driven by the coordinator; there is nothing to scan here.
  int Scan(const char16_t* savedLogName) override;
  // Carved files form one flat list: only the root lists anything.
  int ListFolder(const FileEntryRecord* folder, int depth,
                 std::vector<FileEntryRecord>* out) override;
  int CountFiles(const FileEntryRecord* folder, int depth, uint32_t* count) override;
  uint64_t GetEntryCount() override;
  // Carved files have no folder path: the path stays empty.
  int GetEntryPath(const FileEntryRecord* entry, char16_t* path, int pathChars) override;
  int Recover(const FileEntryRecord* entry, const char16_t* outputPath, int depthBase) override;
  int NextFreeRange(uint64_t* sector, uint64_t* sectorCount) override;
  int SetListCallback(ListProgressCallback callback, void* context) override;
  int ListByType(const char16_t* extensionFilter, std::vector<FileEntryRecord>* out) override;
  int LoadAllocationBitmap() override;
  int ReadEntryData(const FileEntryRecord* entry, char16_t* tempPath, uint8_t* buffer,
                    uint32_t* bufferSize, ListProgressCallback callback, void* context) override;

  // The coordinator's opens: the log name is its own (a resumed scan passes
  // the name of the log it continues, which is then appended to).
  int OpenForCarving(uint32_t sectorSize, int diskNumber, const std::u16string& logName,
                     char16_t driveLetter);
  int OpenImageForCarving(uint32_t sectorSize, const std::u16string& logName,
                          char16_t driveLetter, const std::u16string& imagePath);

  // Identifies and sizes the file that may start at startSector (sector holds
  // its first length bytes) and stores it. 0 when a file was carved; 87 when
  // nothing carvable starts there; -9527 when sizing was cancelled. On success
  // *consumed tells how many sectors the caller skips: 1 for files sized by a
  // header field (their inside is searched on), the file's sectors for files
  // sized by scanning (already searched); otherwise it keeps the caller's value.
  int CarveAt(uint32_t sectorSize, const uint8_t* sector, uint32_t length, uint64_t startSector,
              uint64_t progressBase, uint64_t progressTotal, int32_t secondsLeft,
              const SectorReader& reader, uint64_t* consumed, uint64_t* filesFound);

  // Writes pending records to the log.
  int FlushLog();
  // Cuts the records of files carved at or after sector from the end of a
  // log that is not open (carving appends in sector order), so that a scan
  // resumed from that sector finds them once again, not twice.
  static int DropRecordsFrom(const std::u16string& logPath, uint64_t sector);
  const std::u16string& logName() const { return logName_; }

 private:
  int OpenStore(const std::u16string& logName);
  std::u16string NewLogName(uint64_t startSector) const;
  // Reads the record's sectors from its start in 64 KiB pieces and hands the
  // bytes of its true size to sink (data, bytes, delivered so far).
  template <typename Sink>
  int CopyCarvedData(const FileEntryRecord& entry, uint64_t size, Sink&& sink);

  char16_t driveLetter_ = 0;
  uint64_t startSector_ = 0;
  uint64_t sectorCount_ = 0;
  uint32_t sectorSize_ = 512;
  SectorReader reader_;
  int openStatus_ = kErrorNotReady;
  std::unique_ptr<ScanResultStore> store_;
  std::u16string logName_;

  ScanProgressCallback progress_ = nullptr;
  MessageCallback message_ = nullptr;
  void* context_ = nullptr;
  int progressScale_ = 100;
  ListProgressCallback listCallback_ = nullptr;
  void* listContext_ = nullptr;
};

}  // namespace pellmoor
