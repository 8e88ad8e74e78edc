/*
 * Opens an exFAT volume from an image or a disk range, reads its boot region and attaches the
 * first FAT. Scan loads the bitmap, walks the folder tree with StoreSink writing each deleted
 * file, then appends the marked folders and flushes the log. The same bitmap answers
 * NextFreeRange, and CopyEntryData recovers data through the entry set reread at the record's
 * metaSector. The open must succeed before Scan, EnsureBitmap or CopyEntryData do any work.
 */
#include "fs/exfat/fast_exfat_recovery.h"

#include <algorithm>

#include "fs/exfat/exfat_extract.h"
#include "fs/exfat/exfat_record.h"
#include "platform/codepage.h"
#include "platform/os_file.h"
#include "signatures/signature_catalogue.h"
#include "storage/area_open.h"

namespace pellmoor {

namespace {

// Progress is reported at most once every 5000 ms during the walk.
constexpr uint64_t kReportIntervalMs = 5000;
// The boot region of the largest sectors (12 × 4 KiB).
constexpr uint32_t kBootRegionReadBytes = 12 * 4096;

// Stores every file the walk finds in the scan log, under its folder's key.
class StoreSink final : public ExfatFileSink {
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

CFastExfatRecovery::CFastExfatRecovery() = default;

CFastExfatRecovery::~CFastExfatRecovery() {
  DropStore();
  CloseReader(&reader_.handle);
}

int CFastExfatRecovery::ReadBootRegion(OsHandle handle, uint64_t byteOffset) {
  bootRegion_.assign(kBootRegionReadBytes, 0);
  uint32_t got = 0;
  const int status = ReadAt(handle, byteOffset, bootRegion_.data(), kBootRegionReadBytes, &got);
  bootRegion_.resize(got);
  // A region cut short is judged by what was read: too short is refused by the parse.
  return got == 0 ? (status ? status : kErrorReadFault) : kErrorSuccess;
}

int CFastExfatRecovery::FinishOpen(uint64_t startSector, uint64_t areaBytes,
                                   uint32_t deviceSectorSize) {
  ExfatBootParams params;
  if (int status = ParseExfatBootRegion(bootRegion_, &params)) return status;
  const uint64_t startByte = startSector * deviceSectorSize;
  // The volume must start on a whole volume sector. For example, start sector 2048 on a 512-byte
  // device is byte 1048576, which is sector 256 with 4096-byte sectors; start sector 63 gives
  // 32256 bytes, which is refused.
  if (startByte % params.bytesPerSector) return kErrorInvalidParameter;
  volume_.volumeStart = startByte / params.bytesPerSector;
  // The area's size is kept in the volume's own sector size, the unit ClusterInArea compares
  // against.
  volume_.areaSectors = areaBytes / params.bytesPerSector;
  volume_.params = params;
  volume_.reader = &reader_;
  volume_.fat = &fat_;
  // The FAT's sector is absolute: the volume's start plus the boot region's FAT offset.
  fat_.Attach(&reader_, volume_.volumeStart + params.fatOffset, params);
  return kErrorSuccess;
}

int CFastExfatRecovery::OpenImage(const char16_t* imagePath, char16_t driveLetter) {
  // Once a volume is open, later open calls keep it and report success.
  if (opened_) return kErrorSuccess;
  if (!imagePath) return openStatus_ = kErrorInvalidParameter;
  driveLetter_ = driveLetter;
  OpenedArea area;
  return OpenArea(OpenWholeImageArea(imagePath, &reader_, &area), area);
}

int CFastExfatRecovery::OpenDisk(int diskNumber, uint64_t startSector, uint64_t sectorCount, char16_t driveLetter) {
  if (opened_) return kErrorSuccess;
  driveLetter_ = driveLetter;
  OpenedArea area;
  return OpenArea(OpenDiskPartArea(diskNumber, startSector, sectorCount, &reader_, &area), area);
}

// The volume in an area the reader holds open: its boot sector read, its
// layout checked; on failure the reader is closed again.
int CFastExfatRecovery::OpenArea(int status, const OpenedArea& area) {
  if (status == kErrorSuccess) status = ReadBootRegion(reader_.handle, area.bootOffset);
  if (status == kErrorSuccess) status = FinishOpen(area.startSector, area.bytes, area.sectorBytes);
  if (status != kErrorSuccess) CloseReader(&reader_.handle);
  opened_ = status == kErrorSuccess;
  return openStatus_ = status;
}

int CFastExfatRecovery::Scan(const char16_t* savedLogName) {
  // A saved log name only reopens that log; no walk runs.
  if (savedLogName) return StartStore(savedLogName);
  if (!opened_) {
    DropStore();
    return openStatus_;
  }
  const std::u16string logName =
      UnusedLogName(FastScanLogName(volume_.volumeStart, LocalTimeNow()));
  if (int status = StartStore(logName)) return status;

  // A bitmap that fails to load is ignored here. Guessed runs then step through every cluster in
  // sequence.
  EnsureBitmap();  // guessed runs pass over the clusters in use
  StoreSink sink(store());
  const SectorReader* reader = &reader_;
  const uint32_t sectorSize = volume_.params.bytesPerSector;
  ExfatFolderWalk walk(
      volume_, driveLetter_,
      [reader, sectorSize](const uint8_t* sector, uint32_t length, const char* ext,
                           uint64_t firstSector) {
        // The lambda captures the reader pointer and sector size by value, so it needs nothing
        // from the walk.
        return MatchesExtension(sector, length, ext, *reader, sectorSize, firstSector);
      },
      &sink);
  walk.Start();
  if (int r = ReportScanProgress(1, -1)) return r;
  uint64_t lastReport = TickMs();
  int reports = 0;
  while (walk.Step()) {
    const uint64_t now = TickMs();
    // Each folder is walked, but a report is made only when progress reporting is on and at least
    // 5000 ms have passed since the last one.
    if (!hasScanProgress() || now - lastReport < kReportIntervalMs) continue;
    lastReport = now;
    ++reports;
    int r = 0;
    // The walk cannot know its end: the bar creeps on below the final stage.
    if (progressScale() == 100)
      r = ReportScanProgress(std::min(1 + reports, 79), std::max(100 - reports, 1));
    else if (progressScale() == 9)
      r = ReportScanProgress(std::min(20 + reports, 79), -1);
    if (r) return r;
  }
  if (int r = ReportScanProgress(80, 10)) return r;
  // Folders are emitted only after the whole walk, when every file has marked its chain.
  EmitMarkedFolders(walk);
  if (int status = store()->Flush()) return status;
  return ReportScanProgress(100, 0);
}

void CFastExfatRecovery::EmitMarkedFolders(const ExfatFolderWalk& walk) {
  ScanResultStore* store = this->store();
  for (uint32_t cluster : walk.markedFolders()) {
    const auto it = walk.folderMap().find(cluster);
    if (it == walk.folderMap().end()) continue;
    const ExfatFolderInfo& info = it->second;
    FileEntryRecord* slot = store->AppendRecord();
    *slot = info.record;
    slot->recordIndex = store->recordCount();
    // A folder's key uses its parent's depth: a folder in the root, at depth 1, is filed under the
    // root's key at depth 0.
    const uint32_t parentDepth = info.depth ? info.depth - 1 : 0;
    store->AddRelation(MakeFolderKey(info.parentCluster, parentDepth), slot->recordIndex, cluster,
                       info.record.name);
  }
}

FolderKey CFastExfatRecovery::FolderKeyOf(const FileEntryRecord* folder, int depth) const {
  const uint32_t cluster =
      folder && folder->entryKey != 0 ? folder->entryKey : volume_.params.rootCluster;
  return MakeFolderKey(cluster, static_cast<uint32_t>(depth));
}

int CFastExfatRecovery::EnsureBitmap() {
  if (!opened_) return openStatus_;
  // The bitmap is tried once; later calls return the first result.
  if (bitmapTried_) return bitmapStatus_;
  bitmapTried_ = true;
  // The root names the bitmap; a walk of the root alone finds its entry.
  ExfatFolderWalk root(volume_, driveLetter_, {}, nullptr);
  root.Start();
  root.Step();
  // A root with no bitmap entry gives kErrorFileCorrupt without any read.
  bitmapStatus_ = root.bitmapCluster() == 0
                      ? kErrorFileCorrupt
                      : bitmap_.Load(volume_, root.bitmapCluster(), root.bitmapBytes());
  if (bitmapStatus_ == kErrorSuccess) volume_.bitmap = &bitmap_;
  return bitmapStatus_;
}

int CFastExfatRecovery::LoadAllocationBitmap() { return EnsureBitmap(); }

int CFastExfatRecovery::NextFreeRange(uint64_t* sector, uint64_t* sectorCount) {
  // Null arguments are answered without touching the bitmap.
  if (!sector || !sectorCount) return kFreeRangeAnswered;
  bitmap_.NextFreeRange(sector, sectorCount, volume_.areaSectors);
  return kFreeRangeAnswered;
}

int CFastExfatRecovery::CopyEntryData(const FileEntryRecord& entry, uint64_t byteLimit,
                                      const DataSink& sink) {
  if (!opened_) return openStatus_;
  // The bitmap is loaded first so the cluster run can step over used clusters.
  EnsureBitmap();
  const ExfatDataPlan plan = ExfatPlanOfRecord(reader_, volume_.params.bytesPerSector, entry);
  return ExtractExfatData(volume_, plan, byteLimit, sink);
}

}  // namespace pellmoor
