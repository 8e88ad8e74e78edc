#include "fs/fat/fast_fat_recovery.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "engine/category_patterns.h"
#include "engine/scan_history.h"
#include "signatures/signature_catalogue.h"
#include "engine/text_format.h"
#include "engine/preview_file.h"
#include "engine/safe_name.h"
#include "fs/fat/fat_extract.h"
#include "platform/codepage.h"
#include "platform/disk_table.h"
#include "platform/os_error.h"
#include "platform/os_file.h"

namespace pellmoor {

namespace {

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

// The depth of an output path: its separators, a trailing one not counted.
int CountSeparators(const std::string& path) {
  int32_t n = 0;
  CountPathSeparators(Utf8ToUtf16(path), &n);
  return n;
}

std::string ParentFolder(const std::string& path) {
  const auto cut = path.find_last_of("/\\");
  return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

}  // namespace

CFastFatRecovery::CFastFatRecovery() = default;

CFastFatRecovery::~CFastFatRecovery() {
  store_.reset();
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
  const uint64_t startByte = startSector * deviceSectorSize;
  if (startByte % sectorSize_) return kErrorInvalidParameter;
  volume_.volumeStart = startByte / sectorSize_;
  volume_.areaSectors = areaBytes / sectorSize_;
  // Clusters past the end of the area are not this volume's to read: a boot
  // sector that claims more makes their chains end instead.
  if (volume_.areaSectors > params.dataStart) {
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
  if (opened_) return kErrorSuccess;
  if (!imagePath) return openStatus_ = kErrorInvalidParameter;
  driveLetter_ = driveLetter;
  const std::string path = Utf16ToUtf8(imagePath);
  OsHandle handle = kInvalidHandle;
  int status = OpenSourceReadOnly(path, &handle);
  uint64_t length = 0;
  if (status == kErrorSuccess) status = QueryDeviceLength(handle, &length);
  if (status == kErrorSuccess) status = ReadBootSector(handle, 0);
  CloseHandle(&handle);
  if (status == kErrorSuccess) status = OpenImageReader(path, &reader_);
  if (status == kErrorSuccess) status = FinishOpen(0, length, 512);
  if (status != kErrorSuccess) CloseReader(&reader_.handle);
  opened_ = status == kErrorSuccess;
  return openStatus_ = status;
}

int CFastFatRecovery::OpenDisk(int diskNumber, uint64_t startSector, uint64_t sectorCount,
                               char16_t driveLetter) {
  if (opened_) return kErrorSuccess;
  driveLetter_ = driveLetter;
  std::string device;
  OsHandle handle = kInvalidHandle;
  int status = ResolveDevicePath(PhysicalDrivePath(diskNumber), &device);
  if (status == kErrorSuccess) status = OpenSourceReadOnly(device, &handle);
  uint32_t deviceSectorSize = 512;
  if (status == kErrorSuccess) {
    DeviceGeometry geometry;
    if (QueryDeviceGeometry(handle, &geometry) == kErrorSuccess && geometry.bytesPerSector)
      deviceSectorSize = geometry.bytesPerSector;
    status = ReadBootSector(handle, startSector * deviceSectorSize);
  }
  CloseHandle(&handle);
  if (status == kErrorSuccess) status = OpenDiskReader(&reader_, diskNumber);
  if (status == kErrorSuccess)
    status = FinishOpen(startSector, sectorCount * deviceSectorSize, deviceSectorSize);
  if (status != kErrorSuccess) CloseReader(&reader_.handle);
  opened_ = status == kErrorSuccess;
  return openStatus_ = status;
}

int CFastFatRecovery::SetScanCallbacks(ScanProgressCallback progress, MessageCallback message,
                                       void* context, int progressScale) {
  progress_ = progress;
  message_ = message;
  context_ = context;
  progressScale_ = progressScale;
  return kErrorSuccess;
}

int CFastFatRecovery::ReportProgress(int percent, int secondsLeft) {
  if (!progress_) return 0;
  return progress_(context_, percent, progressScale_, secondsLeft, 0, 0, 0);
}

std::u16string CFastFatRecovery::NewLogName() const {
  const std::tm now = LocalTimeNow();
  char name[96];
  std::snprintf(name, sizeof name, "Fast_%lld_%d%d%d%d%2d",
                static_cast<long long>(volume_.volumeStart), now.tm_year + 1900,
                now.tm_mon + 1, now.tm_mday, now.tm_hour, now.tm_min);
  // Two scans of areas that start alike in the same minute must not share
  // (and so mix) one log: a later one gets a number.
  const std::string folder = Utf16ToUtf8(ScanHistory::Instance().CurrentHistoryFolder());
  std::string unique = name;
  std::error_code ec;
  for (int n = 1; std::filesystem::exists(folder + unique, ec) && n < 10000; ++n)
    unique = std::string(name) + "_" + std::to_string(n);
  return Utf8ToUtf16(unique);
}

int CFastFatRecovery::Scan(const char16_t* savedLogName) {
  store_ = std::make_unique<ScanResultStore>();
  if (listCallback_) store_->SetListCallback(listCallback_, listContext_);
  if (savedLogName) {
    logName_ = savedLogName;
    return store_->OpenLog(logName_);
  }
  if (!opened_) return openStatus_;
  logName_ = NewLogName();
  if (int status = store_->OpenLog(logName_)) return status;

  StoreSink sink(store_.get());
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
  if (int r = ReportProgress(1, -1)) return r;
  uint64_t lastReport = TickMs();
  int reports = 0;
  while (walk.Step()) {
    const uint64_t now = TickMs();
    if (!progress_ || now - lastReport < kReportIntervalMs) continue;
    lastReport = now;
    ++reports;
    int r = 0;
    // The walk cannot know its end: the bar creeps on, below the 80 % of the
    // final stage, and the estimate counts down without passing 1 s.
    if (progressScale_ == 100)
      r = ReportProgress(std::min(1 + reports, 79), std::max(100 - reports, 1));
    else if (progressScale_ == 9)
      r = ReportProgress(std::min(20 + reports, 79), -1);
    if (r) return r;
  }
  if (int r = ReportProgress(80, 10)) return r;
  EmitMarkedFolders(walk);
  // A log that could not be written would list wrong records later.
  if (int status = store_->Flush()) return status;
  return ReportProgress(100, 0);
}

void CFastFatRecovery::EmitMarkedFolders(const FatFolderWalk& walk) {
  for (uint32_t cluster : walk.markedFolders()) {
    const auto it = walk.folderMap().find(cluster);
    if (it == walk.folderMap().end()) continue;
    const FatFolderInfo& info = it->second;
    FileEntryRecord* slot = store_->AppendRecord();
    *slot = info.record;
    slot->recordIndex = store_->recordCount();
    const uint32_t parentDepth = info.depth ? info.depth - 1 : 0;
    store_->AddRelation(MakeFolderKey(info.parentCluster, parentDepth), slot->recordIndex,
                        cluster, info.record.name);
  }
}

FolderKey CFastFatRecovery::KeyOf(const FileEntryRecord* folder, int depth) const {
  const uint32_t cluster =
      folder && folder->entryKey != 0 ? folder->entryKey : volume_.params.rootCluster;
  return MakeFolderKey(cluster, static_cast<uint32_t>(depth));
}

int CFastFatRecovery::ListFolder(const FileEntryRecord* folder, int depth,
                                 std::vector<FileEntryRecord>* out) {
  if ((!folder && depth != 0) || depth < 0 || !out) return kErrorInvalidParameter;
  if (!store_) return kErrorSuccess;
  if (int status = store_->Flush()) return status;
  return store_->ListChildren(KeyOf(folder, depth), out);
}

int CFastFatRecovery::CountFiles(const FileEntryRecord* folder, int depth, uint32_t* count) {
  if ((!folder && depth != 0) || depth < 0 || !count) return kErrorInvalidParameter;
  *count = 0;
  if (!store_) return kErrorSuccess;
  if (int status = store_->Flush()) return status;
  return store_->CountFilesBelow(KeyOf(folder, depth), count);
}

uint64_t CFastFatRecovery::GetEntryCount() { return store_ ? store_->recordCount() : 0; }

int CFastFatRecovery::GetEntryPath(const FileEntryRecord* entry, char16_t* path, int pathChars) {
  if (!entry || !path || pathChars <= 0) return kErrorInvalidParameter;
  path[0] = 0;
  if (!store_) return kErrorSuccess;
  store_->Flush();
  return store_->EntryPath(*entry, path, pathChars);
}

int CFastFatRecovery::SetListCallback(ListProgressCallback callback, void* context) {
  listCallback_ = callback;
  listContext_ = context;
  if (store_) store_->SetListCallback(callback, context);
  return kErrorSuccess;
}

int CFastFatRecovery::ListByType(const char16_t* extensionFilter,
                                 std::vector<FileEntryRecord>* out) {
  if (!store_ || !out) return 0;
  return store_->ListByExtension(extensionFilter ? extensionFilter : u"", out);
}

int CFastFatRecovery::LoadAllocationBitmap() {
  if (opened_) bitmap_.Build(fat_, volume_.params);
  return kErrorSuccess;
}

int CFastFatRecovery::NextFreeRange(uint64_t* sector, uint64_t* sectorCount) {
  if (!sector || !sectorCount) return 1;
  bitmap_.NextFreeRange(sector, sectorCount, volume_.areaSectors);
  return 1;
}

std::string CFastFatRecovery::UniqueChildPath(const std::string& folder, const std::string& name,
                                              bool isFolder) {
  const std::string safe = MakeSafeFileName(name);
  std::string path = folder + "/" + safe;
  // Folders of the same name merge; two files of the same name (two deleted
  // "!ile.txt") must not overwrite each other.
  if (isFolder || writtenPaths_.insert(path).second) return path;
  const auto dot = safe.rfind('.');
  const std::string base = dot == std::string::npos || dot == 0 ? safe : safe.substr(0, dot);
  const std::string ext = dot == std::string::npos || dot == 0 ? "" : safe.substr(dot);
  for (int n = 1;; ++n) {
    path = folder + "/" + base + "(" + std::to_string(n) + ")" + ext;
    if (writtenPaths_.insert(path).second) return path;
  }
}

int CFastFatRecovery::Recover(const FileEntryRecord* entry, const char16_t* outputPath,
                              int depthBase) {
  recoveryQueue_.clear();
  writtenPaths_.clear();
  if (!outputPath) return kErrorInvalidParameter;
  const std::string output = Utf16ToUtf8(outputPath);
  if (!entry || !entry->isFolder) {
    if (entry) {
      if (int status = CreateFolderWithParents(ParentFolder(output))) return status;
    }
    return ExtractFile(entry, output);
  }

  if (int status = CreateFolderWithParents(output)) return status;
  RecoveryItem first;
  first.record = *entry;
  first.depth = CountSeparators(output) - depthBase;
  recoveryQueue_.push_back(first);
  currentOutputFolder_ = output;
  bool isFirst = true;
  int status = kErrorSuccess;
  while (!recoveryQueue_.empty()) {
    RecoveryItem item = recoveryQueue_.front();
    recoveryQueue_.pop_front();
    if (!isFirst) currentOutputFolder_ = item.folder;  // the child's own folder
    isFirst = false;
    std::vector<FileEntryRecord> children;
    if (ListFolder(&item.record, item.depth, &children) != kErrorSuccess) continue;
    const std::string folder = currentOutputFolder_;
    for (const FileEntryRecord& child : children) {
      const std::string name(child.name, strnlen(child.name, kRecordNameBytes));
      const std::string childPath = UniqueChildPath(folder, name, child.isFolder);
      if (child.isFolder) {
        status = CreateFolderWithParents(childPath);
        if (status == kErrorSuccess) {
          RecoveryItem sub;
          sub.record = child;
          sub.folder = childPath;
          sub.depth = item.depth + 1;
          recoveryQueue_.push_back(sub);
        }
        continue;
      }
      status = ExtractFile(&child, childPath);
      if (status == kStatusCancelled) {
        recoveryQueue_.clear();
        writtenPaths_.clear();
        return kStatusCancelled;
      }
    }
  }
  writtenPaths_.clear();
  return status;
}

int CFastFatRecovery::ExtractFile(const FileEntryRecord* entry, const std::string& outputPath) {
  const std::u16string widePath = Utf8ToUtf16(outputPath);
  auto reportFailure = [&](int status) {
    if (status > 0 && message_) message_(context_, 100, 100, status, widePath.c_str());
    return status;
  };
  if (!entry) return reportFailure(kErrorInvalidParameter);
  if (entry->clusterBytes > kMaxFatClusterBytes) return reportFailure(kErrorWriteFault);
  OsHandle out = kInvalidHandle;
  if (int status = OpenOutputFile(outputPath, &out)) return reportFailure(status);
  const uint64_t size = entry->size;
  int status = kErrorSuccess;
  if (size == 0) {
    if (message_) status = message_(context_, 100, 100, 0, widePath.c_str());
  } else if (!opened_) {
    status = openStatus_;
  } else {
    status = ExtractFatClusters(
        volume_, *entry, size, [&](const uint8_t* data, uint32_t bytes, uint64_t delivered) {
          int written = WriteAll(out, data, bytes);
          if (message_) {
            const int percent = static_cast<int>(delivered * 100 / size);
            if (int r = message_(context_, percent, 100, written, widePath.c_str())) return r;
          }
          return written;
        });
  }
  CloseHandle(&out);
  return reportFailure(status);
}

int CFastFatRecovery::ReadEntryData(const FileEntryRecord* entry, char16_t* tempPath,
                                    uint8_t* buffer, uint32_t* bufferSize,
                                    ListProgressCallback callback, void* context) {
  if (!entry) return kErrorInvalidParameter;
  const std::string name(entry->name, strnlen(entry->name, kRecordNameBytes));
  const std::string temp = PreviewFilePath(name);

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

  int status = kErrorSuccess;
  uint64_t copied = 0;
  uint64_t toDeliver = entry->size;
  if (temp.empty()) toDeliver = std::min<uint64_t>(toDeliver, *bufferSize);
  if (entry->clusterBytes > kMaxFatClusterBytes) {
    status = kErrorWriteFault;
  } else if (toDeliver == 0) {
    if (callback) status = callback(context, 100, 0);
  } else if (!opened_) {
    status = openStatus_;
  } else {
    status = ExtractFatClusters(
        volume_, *entry, toDeliver, [&](const uint8_t* data, uint32_t bytes, uint64_t delivered) {
          int result = kErrorSuccess;
          if (out != kInvalidHandle) {
            result = WriteAll(out, data, bytes);
          } else {
            std::memcpy(buffer + copied, data, bytes);
            copied += bytes;
          }
          if (callback) {
            if (int r = callback(context, static_cast<int>(delivered * 100 / toDeliver), result))
              return r;
          }
          return result;
        });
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
  if (bufferSize) *bufferSize = static_cast<uint32_t>(copied);
  return status;
}

}  // namespace pellmoor
