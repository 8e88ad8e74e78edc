/*
 * Runs the quick FAT scan of one opened area. An open reads the boot region, parses its geometry,
 * clips the cluster count to the area and loads the FAT; OpenArea records the outcome in opened_
 * and openStatus_, and later calls return that status. Scan drives a FatFolderWalk step by step:
 * its StoreSink appends each file to the scan log under its parent folder's key, and the folders
 * the walk marked are appended afterwards. NextFreeRange returns free runs only after
 * LoadAllocationBitmap has built the bitmap on an opened volume. Recovery copies cluster data
 * through ExtractFatClusters.
 */
#include "fs/fat/fast_fat_recovery.h"

#include <algorithm>

#include "fs/fat/fat_extract.h"
#include "platform/codepage.h"
#include "platform/disk_table.h"
#include "platform/os_error.h"
#include "platform/os_file.h"
#include "signatures/signature_catalogue.h"
#include "storage/area_open.h"

namespace pellmoor {

namespace {

// Minimum gap between progress reports during the walk, so that a walk of many short steps does
// not report on each one.
constexpr uint64_t kReportIntervalMs = 5000;

// Stores every file the walk finds in the scan log, under its folder's key.
class StoreSink final : public FatFileSink {
 public:
  explicit StoreSink(ScanResultStore* store) : store_(store) {}
  void OnFile(const FileEntryRecord& record, uint32_t parentCluster,
              uint32_t parentDepth) override {
    FileEntryRecord* slot = store_->AppendRecord();
    *slot = record;
    slot->recordIndex = store_->recordCount();
    store_->AddRelation(MakeFolderKey(parentCluster, parentDepth), slot->recordIndex,
                        record.entryKey, nullptr);
  }

 private:
  ScanResultStore* store_;
};

}  // namespace

CFastFatRecovery::CFastFatRecovery() = default;

CFastFatRecovery::~CFastFatRecovery() {
  DropStore();
  fat_.Reset();
  CloseReader(&reader_.handle);
}

int CFastFatRecovery::ReadBootSector(OsHandle handle, uint64_t byteOffset) {
  uint32_t got = 0;
  const int status = ReadAt(handle, byteOffset, bootCopy_, kBootCopyBytes, &got);
  // A short read is a read fault even when the system reported none.
  if (got < kBootCopyBytes) return status ? status : kErrorReadFault;
  return status;
}

int CFastFatRecovery::FinishOpen(uint64_t startSector, uint64_t areaBytes,
                                 uint32_t deviceSectorSize) {
  FatBootParams params;
  if (int status = ParseFatBootParams({bootCopy_, kBootCopyBytes}, &params)) return status;
  sectorSize_ = params.bytesPerSector;
  // Example: a partition at device sector 63 with 512-byte device sectors starts at byte 32,256.
  // With 4096-byte FAT sectors that is 7.875 sectors, so the open fails.
  const uint64_t startByte = startSector * deviceSectorSize;
  if (startByte % sectorSize_) return kErrorInvalidParameter;
  // From here on, volume positions count the boot sector's own sector size, not the device's.
  volume_.volumeStart = startByte / sectorSize_;
  volume_.areaSectors = areaBytes / sectorSize_;
  // Clusters past the end of the area are not this volume's to read: a boot
  // sector that claims more makes their chains end instead.
  if (volume_.areaSectors > params.dataStart) {
    // Example: 1,000 area sectors, data at sector 40 and 8 sectors per cluster leave (1000 - 40) /
    // 8 = 120 clusters. A boot sector claiming 500 is cut to 120.
    const uint64_t inArea = (volume_.areaSectors - params.dataStart) / params.sectorsPerCluster;
    if (inArea < params.clusterCount) params.clusterCount = static_cast<uint32_t>(inArea);
  }
  volume_.params = params;
  volume_.reader = &reader_;
  volume_.fat = &fat_;
  // The first window's status is not the open's: lookups retry and count as free.
  fat_.Load(&reader_, volume_.volumeStart + params.reservedSectors, params);
  return kErrorSuccess;
}

int CFastFatRecovery::OpenImage(const char16_t* imagePath, char16_t driveLetter) {
  // Once an area is open, later opens keep it and report success, even for another path or disk.
  if (opened_) return kErrorSuccess;
  // The failure is kept in openStatus_, so a later Scan returns it.
  if (!imagePath) return openStatus_ = kErrorInvalidParameter;
  driveLetter_ = driveLetter;
  OpenedArea area;
  return OpenArea(OpenWholeImageArea(imagePath, &reader_, &area), area);
}

int CFastFatRecovery::OpenDisk(int diskNumber, uint64_t startSector, uint64_t sectorCount, char16_t driveLetter) {
  if (opened_) return kErrorSuccess;
  driveLetter_ = driveLetter;
  OpenedArea area;
  return OpenArea(OpenDiskPartArea(diskNumber, startSector, sectorCount, &reader_, &area), area);
}

// The volume in an area the reader holds open: its boot sector read, its
// layout checked; on failure the reader is closed again.
int CFastFatRecovery::OpenArea(int status, const OpenedArea& area) {
  // Each step runs only when the one before succeeded. The first status is the one the area opener
  // returned.
  if (status == kErrorSuccess) status = ReadBootSector(reader_.handle, area.bootOffset);
  if (status == kErrorSuccess) status = FinishOpen(area.startSector, area.bytes, area.sectorBytes);
  if (status != kErrorSuccess) CloseReader(&reader_.handle);
  opened_ = status == kErrorSuccess;
  return openStatus_ = status;
}

int CFastFatRecovery::Scan(const char16_t* savedLogName) {
  // With a saved log name only the store is started from that name; no walk runs, even when the
  // open failed.
  if (savedLogName) return StartStore(savedLogName);
  if (!opened_) {
    // Without an open volume the store is dropped and the open's own failure is returned.
    DropStore();
    return openStatus_;
  }
  const std::u16string logName = UnusedLogName(FastScanLogName(volume_.volumeStart, LocalTimeNow()));
  if (int status = StartStore(logName)) return status;

  StoreSink sink(store());
  // The lambda captures copies of the reader pointer and the sector size rather than this.
  const SectorReader* reader = &reader_;
  const uint32_t sectorSize = sectorSize_;
  FatFolderWalk walk(
      volume_, driveLetter_,
      [reader, sectorSize](const uint8_t* sector, uint32_t length, const char* ext,
                           uint64_t firstSector) {
        return MatchesExtension(sector, length, ext, *reader, sectorSize, firstSector);
      },
      &sink);
  walk.Start();
  // Any non-zero answer from a progress report ends the scan with that value, here and below.
  if (int r = ReportScanProgress(1, -1)) return r;
  uint64_t lastReport = TickMs();
  int reports = 0;
  while (walk.Step()) {
    const uint64_t now = TickMs();
    if (!hasScanProgress() || now - lastReport < kReportIntervalMs) continue;
    lastReport = now;
    ++reports;
    // Example with scale 100: the 10th report gives 11 % and an estimate of 90. From the 78th
    // report on, the bar stays at 79, and the estimate reaches 1 at the 99th report. With scale 9
    // the bar starts at 21 and gives no estimate.
    int r = 0;
    // The walk cannot know its end: the bar creeps on, below the 80 % of the
    // final stage, and the estimate counts down without passing 1 s.
    if (progressScale() == 100)
      r = ReportScanProgress(std::min(1 + reports, 79), std::max(100 - reports, 1));
    else if (progressScale() == 9)
      r = ReportScanProgress(std::min(20 + reports, 79), -1);
    if (r) return r;
  }
  if (int r = ReportScanProgress(80, 10)) return r;
  // Folders are appended after all files, so a folder's record comes after the records of the
  // files in it.
  EmitMarkedFolders(walk);
  // A log that could not be written would list wrong records later.
  if (int status = store()->Flush()) return status;
  return ReportScanProgress(100, 0);
}

void CFastFatRecovery::EmitMarkedFolders(const FatFolderWalk& walk) {
  ScanResultStore* store = this->store();
  for (uint32_t cluster : walk.markedFolders()) {
    const auto it = walk.folderMap().find(cluster);
    // A marked folder that the map does not hold is skipped.
    if (it == walk.folderMap().end()) continue;
    const FatFolderInfo& info = it->second;
    FileEntryRecord* slot = store->AppendRecord();
    *slot = info.record;
    slot->recordIndex = store->recordCount();
    // A folder at depth d is keyed under its parent at depth d - 1. Depth 0 stays 0 instead of
    // wrapping below zero.
    const uint32_t parentDepth = info.depth ? info.depth - 1 : 0;
    store->AddRelation(MakeFolderKey(info.parentCluster, parentDepth), slot->recordIndex,
                        cluster, info.record.name);
  }
}

FolderKey CFastFatRecovery::FolderKeyOf(const FileEntryRecord* folder, int depth) const {
  // On FAT12/16 the root cluster is 0, the fixed root area.
  const uint32_t cluster =
      folder && folder->entryKey != 0 ? folder->entryKey : volume_.params.rootCluster;
  return MakeFolderKey(cluster, static_cast<uint32_t>(depth));
}

int CFastFatRecovery::LoadAllocationBitmap() {
  // Without an open volume the bitmap stays empty, so NextFreeRange reports empty runs.
  if (opened_) bitmap_.Build(fat_, volume_.params);
  return kErrorSuccess;
}

int CFastFatRecovery::NextFreeRange(uint64_t* sector, uint64_t* sectorCount) {
  // Null pointers still get kFreeRangeAnswered, with nothing written.
  if (!sector || !sectorCount) return kFreeRangeAnswered;
  bitmap_.NextFreeRange(sector, sectorCount, volume_.areaSectors);
  return kFreeRangeAnswered;
}

int CFastFatRecovery::CheckEntry(const FileEntryRecord& entry) {
  return entry.clusterBytes > kMaxFatClusterBytes ? kErrorWriteFault : kErrorSuccess;
}

int CFastFatRecovery::CopyEntryData(const FileEntryRecord& entry, uint64_t byteLimit,
                                    const DataSink& sink) {
  // Before a successful open, the open's failure is the answer.
  if (!opened_) return openStatus_;
  return ExtractFatClusters(volume_, entry, byteLimit,
                            [&](const uint8_t* data, uint32_t bytes, uint64_t) { return sink(data, bytes); });
}

}  // namespace pellmoor
