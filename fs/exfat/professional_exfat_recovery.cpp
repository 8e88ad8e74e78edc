/*
 * Opens a disk or image for the deep exFAT rebuild, where the deep scan, not a folder walk, finds
 * the entries. Scan, NextFreeRange and LoadAllocationBitmap do no work here. BeginExfatDeepScan
 * starts the log and the deep scan. SeedBootGeometry hands it the boot geometry and the folder
 * clusters a quick walk would read, and AddDirectorySector feeds it sectors until
 * FinishExfatDeepScan flushes the log. CopyEntryData rebuilds a minimal volume from the record
 * alone.
 */
#include "fs/exfat/professional_exfat_recovery.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "fs/exfat/exfat_boot_params.h"
#include "fs/exfat/exfat_extract.h"
#include "fs/exfat/exfat_folder_walk.h"
#include "fs/exfat/exfat_record.h"
#include "platform/codepage.h"
#include "platform/os_file.h"
#include "storage/area_open.h"

namespace pellmoor {

namespace {

// The boot region of the largest sectors (12 × 4 KiB).
constexpr uint32_t kBootRegionReadBytes = 12 * 4096;

}  // namespace

CProfessionalExfatRecovery::CProfessionalExfatRecovery() = default;

CProfessionalExfatRecovery::~CProfessionalExfatRecovery() {
  deep_.reset();
  DropStore();
  CloseReader(&reader_.handle);
}

int CProfessionalExfatRecovery::OpenImage(const char16_t* imagePath, char16_t driveLetter) {
  // Each open call closes the current reader and starts from scratch.
  CloseReader(&reader_.handle);
  opened_ = false;
  driveLetter_ = driveLetter;
  sectorSize_ = 512;
  areaStart_ = 0;
  const int status = OpenImageArea(imagePath, &reader_);
  opened_ = status == kErrorSuccess;
  return openStatus_ = status;
}

int CProfessionalExfatRecovery::OpenDisk(int diskNumber, uint64_t startSector, uint64_t,
                                         char16_t driveLetter) {
  CloseReader(&reader_.handle);
  opened_ = false;
  driveLetter_ = driveLetter;
  sectorSize_ = 512;
  areaStart_ = startSector;
  // The disk's sector size replaces the 512 default, and areaStart_ stays in that sector size.
  const int status = OpenDiskArea(diskNumber, &reader_, &sectorSize_);
  opened_ = status == kErrorSuccess;
  return openStatus_ = status;
}

int CProfessionalExfatRecovery::Scan(const char16_t*) { return kErrorSuccess; }
int CProfessionalExfatRecovery::NextFreeRange(uint64_t*, uint64_t* sectorCount) {
  return AnswerNoFreeRange(sectorCount);
}
int CProfessionalExfatRecovery::LoadAllocationBitmap() { return kErrorSuccess; }

std::u16string CProfessionalExfatRecovery::NewLogName() const {
  const std::tm now = LocalTimeNow();
  char name[96];
  std::snprintf(name, sizeof name, "Pro_Exfat_%lld_%d%d%d%d%2d",
                static_cast<long long>(areaStart_), now.tm_year + 1900, now.tm_mon + 1,
                now.tm_mday, now.tm_hour, now.tm_min);
  return UnusedLogName(Utf8ToUtf16(name));
}

int CProfessionalExfatRecovery::BeginExfatDeepScan(const char16_t* logName) {
  deep_.reset();
  // An empty or null name gets a fresh log name. The deep scan is still created when the store
  // fails to start, and that status is returned.
  const int status = StartStore(logName && *logName ? std::u16string(logName) : NewLogName());
  deep_ = std::make_unique<ExfatDeepScan>(&reader_, sectorSize_, driveLetter_);
  deep_->DrawFrom(budget_);
  deep_->SetStore(store());
  return status;
}

int CProfessionalExfatRecovery::SeedBootGeometry() {
  if (!deep_) return kErrorNotReady;
  if (!opened_) return openStatus_;
  std::vector<uint8_t> region(kBootRegionReadBytes);
  uint32_t got = 0;
  // The boot region is read at the area's start, converted to bytes.
  ReadAt(reader_.handle, areaStart_ * sectorSize_, region.data(), kBootRegionReadBytes, &got);
  region.resize(got);
  ExfatBootParams params;
  // A region that does not parse leaves the deep scan without geometry and still returns success.
  if (ParseExfatBootRegion(region, &params) != kErrorSuccess) return kErrorSuccess;
  rootCluster_ = params.rootCluster;
  ExfatFat fat;
  ExfatVolume volume;
  volume.reader = &reader_;
  volume.fat = &fat;
  volume.params = params;
  volume.volumeStart = areaStart_;
  // totalSectors is scaled from 512-byte units to the disk's sector size: 8,000,000 becomes
  // 1,000,000 with 4096-byte sectors.
  const uint64_t diskSectors = reader_.totalSectors * 512 / sectorSize_;
  volume.areaSectors = std::min(params.volumeLength,
                                diskSectors > areaStart_ ? diskSectors - areaStart_ : 0);
  fat.Attach(&reader_, areaStart_ + params.fatOffset, params);
  // The fat and volume are locals, so their addresses are used only during this call.
  deep_->SeedGeometry(params, areaStart_, ExfatWalkedFolderClusters(volume));
  return kErrorSuccess;
}

int CProfessionalExfatRecovery::AddDirectorySector(std::span<const uint8_t> sector,
                                                   uint64_t absoluteSector) {
  if (deep_) deep_->AddDirectorySector(sector, absoluteSector);
  return kErrorSuccess;
}

int CProfessionalExfatRecovery::FinishExfatDeepScan() {
  if (!deep_ || !store()) return kErrorSuccess;
  deep_->Finish();
  return store()->Flush();
}

FolderKey CProfessionalExfatRecovery::FolderKeyOf(const FileEntryRecord* folder, int depth) const {
  return folder ? MakeFolderKey(folder->entryKey, static_cast<uint32_t>(depth))
                : MakeFolderKey(rootCluster_, 0);
}

int CProfessionalExfatRecovery::CopyEntryData(const FileEntryRecord& entry, uint64_t byteLimit,
                                              const DataSink& sink) {
  if (!opened_) return openStatus_;
  // The cluster size must be a whole number of sectors and at most 32 MiB, the exFAT limit.
  if (entry.clusterBytes == 0 || entry.clusterBytes % sectorSize_ ||
      entry.clusterBytes > (32u << 20))
    return kErrorInvalidParameter;
  // No FAT or bitmap is trusted: the data is read in one run from its first cluster.
  ExfatVolume volume;
  volume.reader = &reader_;
  volume.volumeStart = entry.areaStart;
  ExfatBootParams& p = volume.params;
  p.bytesPerSector = sectorSize_;
  p.sectorsPerCluster = entry.clusterBytes / sectorSize_;
  p.clusterHeapOffset = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{entry.dataBase}, UINT32_MAX));
  const uint64_t diskSectors = reader_.totalSectors * 512 / sectorSize_;
  const uint64_t heap = entry.areaStart + p.clusterHeapOffset;
  volume.areaSectors = diskSectors > entry.areaStart ? diskSectors - entry.areaStart : 0;
  // The cluster count is what fits between the heap start and the disk's end, so the run cannot be
  // refused as out of the area before the disk ends.
  const uint64_t clusters = diskSectors > heap ? (diskSectors - heap) / p.sectorsPerCluster : 0;
  p.clusterCount = static_cast<uint32_t>(std::min<uint64_t>(clusters, 0xFFFFFFF0u));
  p.volumeLength = volume.areaSectors;
  // With no FAT and no bitmap set on this volume, every plan runs contiguously from the first
  // cluster.
  const ExfatDataPlan plan = ExfatPlanOfRecord(reader_, sectorSize_, entry);
  return ExtractExfatData(volume, plan, byteLimit, sink);
}

}  // namespace pellmoor
