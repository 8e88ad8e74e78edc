#include "fs/fat/professional_fat_recovery.h"

#include <cstdio>
#include <filesystem>

#include "engine/scan_history.h"
#include "platform/codepage.h"
#include "platform/disk_table.h"
#include "platform/os_file.h"

namespace pellmoor {

CProfessionalFatRecovery::CProfessionalFatRecovery() = default;

CProfessionalFatRecovery::~CProfessionalFatRecovery() {
  store_.reset();
  CloseReader(&reader_.handle);
}

int CProfessionalFatRecovery::OpenReader(uint64_t startSector, uint64_t sectorCount) {
  areaStart_ = startSector;
  sectorCount_ = sectorCount;
  opened_ = true;
  return openStatus_ = kErrorSuccess;
}

int CProfessionalFatRecovery::OpenImage(const char16_t* imagePath, char16_t driveLetter) {
  if (!imagePath) return openStatus_ = kErrorInvalidParameter;
  CloseReader(&reader_.handle);
  opened_ = false;
  driveLetter_ = driveLetter;
  sectorSize_ = 512;
  int status = OpenImageReader(Utf16ToUtf8(imagePath), &reader_);
  if (status != kErrorSuccess) return openStatus_ = status;
  return OpenReader(0, reader_.totalSectors);
}

int CProfessionalFatRecovery::OpenDisk(int diskNumber, uint64_t startSector,
                                       uint64_t sectorCount, char16_t driveLetter) {
  CloseReader(&reader_.handle);
  opened_ = false;
  driveLetter_ = driveLetter;
  sectorSize_ = 512;
  std::string device;
  OsHandle handle = kInvalidHandle;
  int status = ResolveDevicePath(PhysicalDrivePath(diskNumber), &device);
  if (status == kErrorSuccess) status = OpenSourceReadOnly(device, &handle);
  if (status == kErrorSuccess) {
    DeviceGeometry geometry;
    if (QueryDeviceGeometry(handle, &geometry) == kErrorSuccess && geometry.bytesPerSector)
      sectorSize_ = geometry.bytesPerSector;
  }
  CloseHandle(&handle);
  if (status == kErrorSuccess) status = OpenDiskReader(&reader_, diskNumber);
  if (status != kErrorSuccess) return openStatus_ = status;
  return OpenReader(startSector, sectorCount);
}

int CProfessionalFatRecovery::SetScanCallbacks(ScanProgressCallback progress,
                                               MessageCallback message, void* context,
                                               int progressScale) {
  progress_ = progress;
  message_ = message;
  context_ = context;
  progressScale_ = progressScale;
  return kErrorSuccess;
}

int CProfessionalFatRecovery::Scan(const char16_t*) { return kErrorSuccess; }
int CProfessionalFatRecovery::NextFreeRange(uint64_t*, uint64_t*) { return kErrorSuccess; }
int CProfessionalFatRecovery::LoadAllocationBitmap() { return kErrorSuccess; }

std::u16string CProfessionalFatRecovery::NewLogName() const {
  const std::tm now = LocalTimeNow();
  char name[96];
  std::snprintf(name, sizeof name, "Pro_Fat_%lld_%d%d%d%d%2d",
                static_cast<long long>(areaStart_), now.tm_year + 1900, now.tm_mon + 1,
                now.tm_mday, now.tm_hour, now.tm_min);
  return Utf8ToUtf16(name);
}

int CProfessionalFatRecovery::BeginFatDeepScan(const char16_t* logName) {
  geometries_.clear();
  bootGeometry_ = false;
  anchors_.clear();
  store_ = std::make_unique<ScanResultStore>();
  if (listCallback_) store_->SetListCallback(listCallback_, listContext_);
  logName_ = logName && *logName ? std::u16string(logName) : NewLogName();
  return store_->OpenLog(logName_);
}

int CProfessionalFatRecovery::SeedBootGeometry() { return kErrorSuccess; }

int CProfessionalFatRecovery::AddFolderStart(std::span<const uint8_t>, uint64_t) {
  return kErrorSuccess;
}

int CProfessionalFatRecovery::AddFolderSector(std::span<const uint8_t>, uint64_t) {
  return kErrorSuccess;
}

int CProfessionalFatRecovery::FinishFatDeepScan() {
  return store_ ? store_->Flush() : kErrorSuccess;
}

FolderKey CProfessionalFatRecovery::KeyOf(const FileEntryRecord* folder, int depth) const {
  const uint32_t cluster = folder && folder->entryKey != 0 ? folder->entryKey : rootCluster_;
  return MakeFolderKey(cluster, static_cast<uint32_t>(depth));
}

int CProfessionalFatRecovery::ListFolder(const FileEntryRecord* folder, int depth,
                                         std::vector<FileEntryRecord>* out) {
  if ((!folder && depth != 0) || depth < 0 || !out) return kErrorInvalidParameter;
  if (!store_) return kErrorSuccess;
  if (int status = store_->Flush()) return status;
  return store_->ListChildren(KeyOf(folder, depth), out);
}

int CProfessionalFatRecovery::CountFiles(const FileEntryRecord* folder, int depth,
                                         uint32_t* count) {
  if ((!folder && depth != 0) || depth < 0 || !count) return kErrorInvalidParameter;
  *count = 0;
  if (!store_) return kErrorSuccess;
  if (int status = store_->Flush()) return status;
  return store_->CountFilesBelow(KeyOf(folder, depth), count);
}

uint64_t CProfessionalFatRecovery::GetEntryCount() {
  return store_ ? store_->recordCount() : 0;
}

int CProfessionalFatRecovery::GetEntryPath(const FileEntryRecord* entry, char16_t* path,
                                           int pathChars) {
  if (!entry || !path || pathChars <= 0) return kErrorInvalidParameter;
  path[0] = 0;
  if (!store_) return kErrorSuccess;
  store_->Flush();
  return store_->EntryPath(*entry, path, pathChars);
}

int CProfessionalFatRecovery::Recover(const FileEntryRecord* entry, const char16_t* outputPath,
                                      int) {
  if (!entry || !outputPath) return kErrorInvalidParameter;
  return kErrorNotSupported;
}

int CProfessionalFatRecovery::SetListCallback(ListProgressCallback callback, void* context) {
  listCallback_ = callback;
  listContext_ = context;
  if (store_) store_->SetListCallback(callback, context);
  return kErrorSuccess;
}

int CProfessionalFatRecovery::ListByType(const char16_t* extensionFilter,
                                         std::vector<FileEntryRecord>* out) {
  if (!store_ || !out) return 0;
  return store_->ListByExtension(extensionFilter ? extensionFilter : u"", out);
}

int CProfessionalFatRecovery::ReadEntryData(const FileEntryRecord* entry, char16_t*, uint8_t*,
                                            uint32_t*, ListProgressCallback, void*) {
  if (!entry) return kErrorInvalidParameter;
  return kErrorNotSupported;
}

}  // namespace pellmoor
