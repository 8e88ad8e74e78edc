#include "fs/fat/professional_fat_recovery.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <set>
#include <cstdio>
#include <filesystem>

#include "engine/boot_sector.h"
#include "engine/preview_file.h"
#include "engine/safe_name.h"
#include "engine/text_format.h"
#include "engine/scan_history.h"
#include "fs/fat/fat_boot_params.h"
#include "fs/fat/fat_extract.h"
#include "fs/fat/fat_table.h"
#include "platform/codepage.h"
#include "platform/disk_table.h"
#include "platform/os_file.h"

namespace pellmoor {

namespace {

// The boot sector and what follows it, as one read.
constexpr uint32_t kBootReadBytes = 4096;

}  // namespace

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
  // A new scan never mixes into the log of an earlier one of the same area
  // in the same minute: a later one gets a number.
  const std::string folder = Utf16ToUtf8(ScanHistory::Instance().CurrentHistoryFolder());
  std::string unique = name;
  std::error_code ec;
  for (int n = 1; std::filesystem::exists(folder + unique, ec) && n < 10000; ++n)
    unique = std::string(name) + "_" + std::to_string(n);
  return Utf8ToUtf16(unique);
}

int CProfessionalFatRecovery::BeginFatDeepScan(const char16_t* logName) {
  deep_.reset();
  store_ = std::make_unique<ScanResultStore>();
  if (listCallback_) store_->SetListCallback(listCallback_, listContext_);
  logName_ = logName && *logName ? std::u16string(logName) : NewLogName();
  deep_ = std::make_unique<FatDeepScan>(&reader_, sectorSize_, areaStart_, driveLetter_);
  deep_->SetBudget(budget_);
  deep_->SetStore(store_.get());
  return store_->OpenLog(logName_);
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
  if (!deep_ || !store_) return kErrorSuccess;
  deep_->Finish();
  return store_->Flush();
}

FolderKey CProfessionalFatRecovery::KeyOf(const FileEntryRecord* folder, int depth) const {
  const uint32_t cluster = folder ? folder->entryKey : rootCluster();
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

int CProfessionalFatRecovery::CopyEntryData(const FileEntryRecord& entry, uint64_t byteLimit,
                                            const std::function<int(const uint8_t*, uint32_t)>& sink) {
  if (!opened_) return openStatus_;
  if (entry.clusterBytes > kMaxFatClusterBytes) return kErrorWriteFault;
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
  const uint64_t diskSectors = reader_.totalSectors * 512 / sectorSize_;
  const uint64_t dataSector = entry.areaStart + entry.dataBase;
  const uint64_t clusters =
      diskSectors > dataSector ? (diskSectors - dataSector) / p.sectorsPerCluster : 0;
  p.clusterCount = static_cast<uint32_t>(std::min<uint64_t>(clusters, 0x0FFFFFF5));
  const uint64_t size = entry.size;  // a packed field: copied before std::min binds it
  return ExtractFatClusters(volume, entry, std::min(size, byteLimit),
                            [&](const uint8_t* data, uint32_t bytes, uint64_t) {
                              return sink(data, bytes);
                            });
}

int CProfessionalFatRecovery::RecoverFile(const FileEntryRecord& entry, const std::string& path) {
  const std::u16string widePath = Utf8ToUtf16(path);
  auto finish = [&](int status) {
    if (message_ && status != kStatusCancelled) message_(context_, 100, 100, status, widePath.c_str());
    return status;
  };
  if (entry.clusterBytes > kMaxFatClusterBytes) return finish(kErrorWriteFault);
  OsHandle out = kInvalidHandle;
  if (int status = OpenOutputFile(path, &out)) return finish(status);
  const uint64_t size = entry.size;
  const int status = size == 0 ? kErrorSuccess
                               : CopyEntryData(entry, size, [&](const uint8_t* data, uint32_t bytes) {
                                   return WriteAll(out, data, bytes);
                                 });
  CloseHandle(&out);
  return finish(status);
}

int CProfessionalFatRecovery::Recover(const FileEntryRecord* entry, const char16_t* outputPath,
                                      int depthBase) {
  if (!entry || !outputPath) return kErrorInvalidParameter;
  const std::string path = Utf16ToUtf8(outputPath);
  if (!entry->isFolder) {
    const auto cut = path.find_last_of('/');
    if (cut != std::string::npos) {
      if (int status = CreateFolderWithParents(path.substr(0, cut))) return status;
    }
    return RecoverFile(*entry, path);
  }
  // A folder: its content below the folder, breadth first.
  int32_t separators = 0;
  CountPathSeparators(outputPath, &separators);
  struct Item {
    FileEntryRecord folder;
    std::string path;
    int depth;
  };
  std::deque<Item> queue{{*entry, path, separators - depthBase}};
  int status = kErrorSuccess;
  while (!queue.empty()) {
    const Item item = queue.front();
    queue.pop_front();
    if ((status = CreateFolderWithParents(item.path))) continue;
    std::vector<FileEntryRecord> children;
    if (ListFolder(&item.folder, item.depth, &children) != kErrorSuccess) continue;
    std::set<std::string> taken;
    for (const FileEntryRecord& child : children) {
      std::string name = MakeSafeFileName(std::string(child.name, strnlen(child.name, kRecordNameBytes)));
      if (!child.isFolder) {
        const auto dot = name.rfind('.');
        const std::string base = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
        const std::string ext = dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
        for (int n = 1; !taken.insert(name).second; ++n) name = base + "(" + std::to_string(n) + ")" + ext;
      }
      const std::string childPath = item.path + "/" + name;
      if (child.isFolder) {
        queue.push_back({child, childPath, item.depth + 1});
        continue;
      }
      status = RecoverFile(child, childPath);
      if (status == kStatusCancelled) return status;
    }
  }
  return status;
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

int CProfessionalFatRecovery::ReadEntryData(const FileEntryRecord* entry, char16_t* tempPath,
                                            uint8_t* buffer, uint32_t* bufferSize,
                                            ListProgressCallback callback, void* context) {
  if (!entry) return kErrorInvalidParameter;
  const std::string temp = PreviewFilePath(std::string(entry->name, strnlen(entry->name, kRecordNameBytes)));
  OsHandle out = kInvalidHandle;
  if (!temp.empty()) {
    if (int status = CreatePreviewFile(temp, &out)) return status;
  } else if (!bufferSize || (!buffer && *bufferSize)) {
    return kErrorInvalidParameter;
  }
  if (tempPath) {
    const std::u16string wide = Utf8ToUtf16(temp);
    const std::size_t n = std::min<std::size_t>(wide.size(), kTempPathChars - 1);
    std::copy(wide.begin(), wide.begin() + n, tempPath);
    tempPath[n] = 0;
  }
  uint64_t limit = entry->size;
  if (temp.empty()) limit = std::min<uint64_t>(limit, *bufferSize);
  uint64_t copied = 0;
  int status = entry->clusterBytes > kMaxFatClusterBytes ? kErrorWriteFault : kErrorSuccess;
  if (status == kErrorSuccess && limit > 0) {
    status = CopyEntryData(*entry, limit, [&](const uint8_t* data, uint32_t bytes) {
      int result = kErrorSuccess;
      if (out != kInvalidHandle) {
        result = WriteAll(out, data, bytes);
      } else {
        std::memcpy(buffer + copied, data, bytes);
      }
      copied += bytes;
      if (callback) {
        if (int r = callback(context, static_cast<int>(copied * 100 / limit), result)) return r;
      }
      return result;
    });
  } else if (status == kErrorSuccess && callback) {
    status = callback(context, 100, 0);
  }
  if (status > 0 && callback) callback(context, 100, status);
  if (out != kInvalidHandle) {
    CloseHandle(&out);
    if (status != kErrorSuccess) {
      std::error_code ec;
      std::filesystem::remove(temp, ec);
      if (tempPath) tempPath[0] = 0;
    }
  }
  if (bufferSize) *bufferSize = out == kInvalidHandle ? static_cast<uint32_t>(copied) : 0;
  return status;
}

}  // namespace pellmoor
