/*
 * Opens an image or a disk area, then drives the deep scan. BeginFatDeepScan makes a FatDeepScan
 * over the reader, budget and scan log, and SeedBootGeometry offers the area's own boot sector as
 * a first layout. The Add calls pass directory sectors on, and FinishFatDeepScan completes the
 * scan and flushes the store. File data is copied without reading a FAT, through a throwaway
 * volume whose empty table answers every cluster with the next.
 */
#include "fs/fat/professional_fat_recovery.h"

#include <algorithm>
#include <cstdio>

#include "engine/boot_sector.h"
#include "engine/engine_status.h"
#include "fs/fat/fat_boot_params.h"
#include "fs/fat/fat_extract.h"
#include "fs/fat/fat_table.h"
#include "platform/codepage.h"
#include "platform/disk_table.h"
#include "platform/os_file.h"
#include "storage/area_open.h"

namespace pellmoor {

namespace {

// The boot sector and what follows it, as one read.
constexpr uint32_t kBootReadBytes = 4096;

}  // namespace

CProfessionalFatRecovery::CProfessionalFatRecovery() = default;

CProfessionalFatRecovery::~CProfessionalFatRecovery() {
  // deep_ is destroyed before the store and the reader it was handed.
  deep_.reset();
  DropStore();
  CloseReader(&reader_.handle);
}

// Nothing is read here: the area's start and length are recorded and the engine is marked opened.
int CProfessionalFatRecovery::OpenReader(uint64_t startSector, uint64_t sectorCount) {
  areaStart_ = startSector;
  sectorCount_ = sectorCount;
  opened_ = true;
  return openStatus_ = kErrorSuccess;
}

int CProfessionalFatRecovery::OpenImage(const char16_t* imagePath, char16_t driveLetter) {
  if (!imagePath) return openStatus_ = kErrorInvalidParameter;
  // The earlier handle is closed and opened_ cleared first, so after a failed open,
  // SeedBootGeometry and CopyEntryData return openStatus_.
  CloseReader(&reader_.handle);
  opened_ = false;
  driveLetter_ = driveLetter;
  sectorSize_ = 512;
  if (int status = OpenImageArea(imagePath, &reader_)) return openStatus_ = status;
  // An image is one area from sector 0 over all its sectors.
  return OpenReader(0, reader_.totalSectors);
}

int CProfessionalFatRecovery::OpenDisk(int diskNumber, uint64_t startSector,
                                       uint64_t sectorCount, char16_t driveLetter) {
  CloseReader(&reader_.handle);
  opened_ = false;
  driveLetter_ = driveLetter;
  sectorSize_ = 512;
  if (int status = OpenDiskArea(diskNumber, &reader_, &sectorSize_)) return openStatus_ = status;
  return OpenReader(startSector, sectorCount);
}

int CProfessionalFatRecovery::Scan(const char16_t*) { return kErrorSuccess; }
int CProfessionalFatRecovery::NextFreeRange(uint64_t*, uint64_t* sectorCount) {
  return AnswerNoFreeRange(sectorCount);
}
int CProfessionalFatRecovery::LoadAllocationBitmap() { return kErrorSuccess; }

std::u16string CProfessionalFatRecovery::NewLogName() const {
  const std::tm now = LocalTimeNow();
  char name[96];
  std::snprintf(name, sizeof name, "Pro_Fat_%lld_%d%d%d%d%2d",
                static_cast<long long>(areaStart_), now.tm_year + 1900, now.tm_mon + 1,
                now.tm_mday, now.tm_hour, now.tm_min);
  return UnusedLogName(Utf8ToUtf16(name));
}

int CProfessionalFatRecovery::BeginFatDeepScan(const char16_t* logName) {
  // The new scan is made even when StartStore fails, and that status is returned.
  deep_.reset();
  const int status = StartStore(logName && *logName ? std::u16string(logName) : NewLogName());
  deep_ = std::make_unique<FatDeepScan>(&reader_, sectorSize_, areaStart_, driveLetter_);
  deep_->DrawFrom(budget_);
  deep_->SetStore(store());
  return status;
}

const std::vector<FatGeometry>& CProfessionalFatRecovery::geometries() const {
  static const std::vector<FatGeometry> kNone;
  return deep_ ? deep_->geometries().all() : kNone;
}

int CProfessionalFatRecovery::SeedBootGeometry() {
  if (!deep_) return kErrorNotReady;
  if (!opened_) return openStatus_;
  std::vector<uint8_t> boot(kBootReadBytes);
  uint32_t got = 0;
  const int status = ReadAt(reader_.handle, areaStart_ * sectorSize_, boot.data(),
                            kBootReadBytes, &got);
  if (got < kBootReadBytes) return status ? status : kErrorReadFault;
  // An area without a parsable FAT boot sector is no error; the scan just starts unseeded.
  if (!IsFatBootSector(boot)) return kErrorSuccess;
  FatBootParams params;
  if (ParseFatBootParams(boot, &params) != kErrorSuccess) return kErrorSuccess;
  // The layout counts in the engine's sectors, whatever the volume's are.
  if (params.bytesPerSector % sectorSize_) return kErrorSuccess;
  const uint32_t scale = params.bytesPerSector / sectorSize_;
  if (params.dataStart * scale > UINT32_MAX) return kErrorSuccess;
  FatGeometry geometry;
  geometry.sectorsPerCluster = params.sectorsPerCluster * scale;
  geometry.dataStart = static_cast<uint32_t>(params.dataStart * scale);
  geometry.areaStart = areaStart_;
  geometry.rootSectors = params.rootSectors * scale;
  // FAT12/16 volumes have no root cluster, so 0 is passed.
  deep_->SeedBootGeometry(geometry, params.fat32() ? params.rootCluster : 0, &params);
  return kErrorSuccess;
}

int CProfessionalFatRecovery::AddFolderStart(std::span<const uint8_t> sector,
                                             uint64_t absoluteSector) {
  if (deep_) deep_->AddFolderStart(sector, absoluteSector);
  return kErrorSuccess;
}

int CProfessionalFatRecovery::AddFolderSector(std::span<const uint8_t> sector,
                                              uint64_t absoluteSector) {
  if (deep_) deep_->AddFolderSector(sector, absoluteSector);
  return kErrorSuccess;
}

int CProfessionalFatRecovery::FinishFatDeepScan() {
  if (!deep_ || !store()) return kErrorSuccess;
  deep_->Finish();
  return store()->Flush();
}

FolderKey CProfessionalFatRecovery::FolderKeyOf(const FileEntryRecord* folder, int depth) const {
  return folder ? MakeFolderKey(folder->entryKey, static_cast<uint32_t>(depth))
                : MakeFolderKey(rootCluster(), 0);
}

int CProfessionalFatRecovery::CheckEntry(const FileEntryRecord& entry) {
  return entry.clusterBytes > kMaxFatClusterBytes ? kErrorWriteFault : kErrorSuccess;
}

int CProfessionalFatRecovery::CopyEntryData(const FileEntryRecord& entry, uint64_t byteLimit,
                                            const DataSink& sink) {
  if (!opened_) return openStatus_;
  if (entry.clusterBytes > kMaxFatClusterBytes) return kErrorWriteFault;
  // sectorsPerCluster below is derived by division, so the cluster size must be a whole number of
  // engine sectors.
  if (entry.clusterBytes == 0 || entry.clusterBytes % sectorSize_) return kErrorInvalidParameter;
  // No FAT is trusted: without a loaded table every cluster is followed by
  // the next one, and the file is read in one stretch from its first cluster.
  FatTable contiguous;
  FatVolume volume;
  volume.reader = &reader_;
  volume.fat = &contiguous;
  volume.volumeStart = entry.areaStart;
  FatBootParams& p = volume.params;
  p.bytesPerSector = sectorSize_;
  p.sectorsPerCluster = entry.clusterBytes / sectorSize_;
  p.kind = FatKind::kFat32;
  p.dataStart = entry.dataBase;
  // totalSectors is taken in 512-byte units and converted to engine sectors. Clusters run from the
  // entry's data start to the disk's end: with 1000 disk sectors, data at 200 and 8 sectors per
  // cluster, that makes 100.
  const uint64_t diskSectors = reader_.totalSectors * 512 / sectorSize_;
  const uint64_t dataSector = entry.areaStart + entry.dataBase;
  const uint64_t clusters =
      diskSectors > dataSector ? (diskSectors - dataSector) / p.sectorsPerCluster : 0;
  p.clusterCount = static_cast<uint32_t>(std::min<uint64_t>(clusters, 0x0FFFFFF5));
  const uint64_t size = entry.size;  // a packed field: copied before std::min binds it
  // The copy stops at the smaller of the entry's size and byteLimit; the offset the extractor
  // passes is dropped.
  return ExtractFatClusters(volume, entry, std::min(size, byteLimit),
                            [&](const uint8_t* data, uint32_t bytes, uint64_t) {
                              return sink(data, bytes);
                            });
}

}  // namespace pellmoor
