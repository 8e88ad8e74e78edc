#include "carving/file_type_recovery.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "engine/preview_file.h"
#include "engine/scan_history.h"
#include "platform/codepage.h"
#include "platform/disk_table.h"
#include "platform/os_file.h"
#include "signatures/carving_context.h"
#include "signatures/signature_catalogue.h"

namespace pellmoor {

namespace {

constexpr uint32_t kCopyChunkBytes = 65536;

// Files whose size comes from a header field: the sectors after their start
// are searched on, since the field may lie. Files sized by scanning were
// searched for the next file's start while they were sized.
bool SizedByHeader(int code) {
  switch (code) {
    case kTypeDoc: case kTypeOle: case kTypeXls: case kTypePpt:
    case kTypeWav: case kTypeAvi: case kTypeWmv: case kTypeSwf:
    case kTypeBmp: case kTypeCab: case kTypeTtf: case kTypeIco:
      return true;
    default:
      return false;
  }
}

std::string ParentFolder(const std::string& path) {
  const auto cut = path.find_last_of('/');
  return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

}  // namespace

CFileTypeRecovery::CFileTypeRecovery() = default;

CFileTypeRecovery::~CFileTypeRecovery() {
  // The catalogue outlives the engine: it must not call back into a caller
  // that may be gone.
  CarvingContext& ctx = GetCarvingContext();
  if (ctx.progress == progress_ && ctx.callbackContext == context_) {
    ctx.progress = nullptr;
    ctx.message = nullptr;
    ctx.callbackContext = nullptr;
  }
  store_.reset();
  CloseReader(&reader_.handle);
}

std::u16string CFileTypeRecovery::NewLogName(uint64_t startSector) const {
  const std::tm now = LocalTimeNow();
  char name[96];
  std::snprintf(name, sizeof name, "File_Type_%lld_%d%d%d%d%2d",
                static_cast<long long>(startSector), now.tm_year + 1900, now.tm_mon + 1,
                now.tm_mday, now.tm_hour, now.tm_min);
  return Utf8ToUtf16(name);
}

int CFileTypeRecovery::OpenStore(const std::u16string& logName) {
  store_ = std::make_unique<ScanResultStore>();
  if (listCallback_) store_->SetListCallback(listCallback_, listContext_);
  logName_ = logName;
  return store_->OpenLog(logName_);
}

int CFileTypeRecovery::OpenImage(const char16_t* imagePath, char16_t driveLetter) {
  if (!imagePath) return openStatus_ = kErrorInvalidParameter;
  return OpenImageForCarving(sectorSize_, NewLogName(0), driveLetter, imagePath);
}

int CFileTypeRecovery::OpenDisk(int diskNumber, uint64_t startSector, uint64_t sectorCount,
                                char16_t driveLetter) {
  startSector_ = startSector;
  sectorCount_ = sectorCount;
  return OpenForCarving(sectorSize_, diskNumber, NewLogName(startSector), driveLetter);
}

int CFileTypeRecovery::OpenForCarving(uint32_t sectorSize, int diskNumber,
                                      const std::u16string& logName, char16_t driveLetter) {
  driveLetter_ = driveLetter;
  sectorSize_ = sectorSize;
  CloseReader(&reader_.handle);
  int status = OpenDiskReader(&reader_, diskNumber);
  if (status == kErrorSuccess) status = OpenStore(logName);
  return openStatus_ = status;
}

int CFileTypeRecovery::OpenImageForCarving(uint32_t sectorSize, const std::u16string& logName,
                                           char16_t driveLetter, const std::u16string& imagePath) {
  driveLetter_ = driveLetter;
  sectorSize_ = sectorSize;
  CloseReader(&reader_.handle);
  int status = OpenImageReader(Utf16ToUtf8(imagePath), &reader_);
  if (status == kErrorSuccess) status = OpenStore(logName);
  return openStatus_ = status;
}

int CFileTypeRecovery::SetScanCallbacks(ScanProgressCallback progress, MessageCallback message,
                                        void* context, int progressScale) {
  progress_ = progress;
  message_ = message;
  context_ = context;
  progressScale_ = progressScale;
  CarvingContext& ctx = GetCarvingContext();
  ctx.progress = progress;
  ctx.message = message;
  ctx.callbackContext = context;
  ctx.progressScale = progressScale;
  return kErrorSuccess;
}

int CFileTypeRecovery::Scan(const char16_t*) { return kErrorSuccess; }

int CFileTypeRecovery::ListFolder(const FileEntryRecord* folder, int depth,
                                  std::vector<FileEntryRecord>* out) {
  if (!store_ || !out) return kErrorSuccess;
  if (int status = store_->Flush()) return status;
  if (folder || depth != 0) return kErrorSuccess;
  return store_->ListChildren(0, out);
}

int CFileTypeRecovery::CountFiles(const FileEntryRecord* folder, int depth, uint32_t* count) {
  if (!count) return kErrorInvalidParameter;
  *count = 0;
  if (!store_) return kErrorSuccess;
  if (int status = store_->Flush()) return status;
  if (folder || depth != 0) return kErrorSuccess;
  return store_->CountFilesBelow(0, count);
}

uint64_t CFileTypeRecovery::GetEntryCount() { return store_ ? store_->recordCount() : 0; }

int CFileTypeRecovery::GetEntryPath(const FileEntryRecord*, char16_t*, int) {
  return kErrorSuccess;
}

int CFileTypeRecovery::NextFreeRange(uint64_t*, uint64_t*) { return kErrorSuccess; }

int CFileTypeRecovery::SetListCallback(ListProgressCallback callback, void* context) {
  listCallback_ = callback;
  listContext_ = context;
  if (!store_) return kErrorInvalidParameter;
  store_->SetListCallback(callback, context);
  return kErrorSuccess;
}

int CFileTypeRecovery::ListByType(const char16_t* extensionFilter,
                                  std::vector<FileEntryRecord>* out) {
  if (!store_ || !out) return 0;
  return store_->ListByExtension(extensionFilter ? extensionFilter : u"", out);
}

int CFileTypeRecovery::LoadAllocationBitmap() { return kErrorSuccess; }

int CFileTypeRecovery::FlushLog() { return store_ ? store_->Flush() : kErrorSuccess; }

int CFileTypeRecovery::DropRecordsFrom(const std::u16string& logPath, uint64_t sector) {
  const std::string path = Utf16ToUtf8(logPath);
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return LastOsError();
  struct stat info {};
  int status = ::fstat(fd, &info) == 0 ? kErrorSuccess : LastOsError();
  uint64_t records = status ? 0 : static_cast<uint64_t>(info.st_size) / sizeof(FileEntryRecord);
  const uint64_t before = records;
  while (status == kErrorSuccess && records > 0) {
    FileEntryRecord record;
    const off_t at = static_cast<off_t>((records - 1) * sizeof record);
    if (::pread(fd, &record, sizeof record, at) != static_cast<ssize_t>(sizeof record)) {
      status = kErrorReadFault;
      break;
    }
    if (record.metaSector < sector) break;
    --records;
  }
  if (status == kErrorSuccess && records != before &&
      ::ftruncate(fd, static_cast<off_t>(records * sizeof(FileEntryRecord))) != 0)
    status = LastOsError();
  ::close(fd);
  return status;
}

int CFileTypeRecovery::CarveAt(uint32_t sectorSize, const uint8_t* sector, uint32_t length,
                               uint64_t startSector, uint64_t progressBase,
                               uint64_t progressTotal, int32_t secondsLeft,
                               const SectorReader& reader, uint64_t* consumed,
                               uint64_t* filesFound) {
  sectorSize_ = sectorSize;
  // The catalogue's context is shared by every engine: sizing reports to this
  // engine's callbacks, whichever engine set the context last.
  CarvingContext& ctx = GetCarvingContext();
  ctx.progress = progress_;
  ctx.message = message_;
  ctx.callbackContext = context_;
  ctx.progressScale = progressScale_;
  const uint64_t found = filesFound ? *filesFound : 0;
  CarvedFile file;
  const int status = IdentifyAndSize(sectorSize, reader, sector, length, startSector, progressBase,
                                     progressTotal, secondsLeft, found, &file);
  if (status != kErrorSuccess) return status;
  if (!store_) return openStatus_ ? openStatus_ : kErrorNotReady;

  FileEntryRecord* slot = store_->AppendRecord();
  std::memset(slot, 0, sizeof *slot);
  slot->driveLetter = driveLetter_;
  slot->sourceKind = kSourceCarving;
  slot->contentState = 1;
  slot->recordIndex = store_->recordCount();
  slot->clusterBytes = 0xFFFFFFFF;
  slot->size = file.size;
  slot->metaSector = startSector;
  std::memcpy(slot->name, file.name, std::min(sizeof file.name, sizeof slot->name - 1));
  // Carved files have no folder: they all hang below the store's root key.
  store_->AddRelation(0, slot->recordIndex, 0, nullptr);

  if (consumed) {
    *consumed = SizedByHeader(file.code) ? 1 : std::max<uint64_t>(1, (file.size + sectorSize - 1) / sectorSize);
  }
  if (filesFound) ++*filesFound;
  return kErrorSuccess;
}

template <typename Sink>
int CFileTypeRecovery::CopyCarvedData(const FileEntryRecord& entry, uint64_t size, Sink&& sink) {
  if (size == 0) return kErrorSuccess;
  if (reader_.handle == kInvalidHandle) return openStatus_ ? openStatus_ : kErrorNotReady;
  const uint32_t ss = sectorSize_;
  if (ss == 0 || ss > kCopyChunkBytes) return kErrorInvalidParameter;
  std::vector<uint8_t> buffer(kCopyChunkBytes);
  const uint64_t roundedSectors = (size + ss - 1) / ss;
  uint64_t sector = entry.metaSector;
  uint64_t sectorsLeft = roundedSectors;
  uint64_t delivered = 0;
  while (sectorsLeft > 0) {
    const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(kCopyChunkBytes / ss, sectorsLeft));
    uint32_t got = 0;
    const int status = ReadSectors(want, reader_, buffer.data(), sector, ss, &got);
    if (got == 0) return status ? status : kErrorReadFault;
    const uint32_t bytes = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{got} * ss, size - delivered));
    delivered += bytes;
    if (int r = sink(buffer.data(), bytes, delivered)) return r;
    if (status != kErrorSuccess) return status;
    sector += got;
    sectorsLeft -= got;
  }
  return kErrorSuccess;
}

int CFileTypeRecovery::Recover(const FileEntryRecord* entry, const char16_t* outputPath, int) {
  if (!entry || !outputPath) return kErrorInvalidParameter;
  const std::string output = Utf16ToUtf8(outputPath);
  const std::u16string wide(outputPath);
  auto report = [&](int status) {
    if (status > 0 && message_) message_(context_, 100, 100, status, wide.c_str());
    return status;
  };
  const std::string folder = ParentFolder(output);
  if (!folder.empty()) {
    if (int status = CreateFolderWithParents(folder)) return status;
  }
  OsHandle out = kInvalidHandle;
  if (int status = OpenOutputFile(output, &out)) return report(status);
  const uint64_t size = entry->size;
  int status = CopyCarvedData(*entry, size, [&](const uint8_t* data, uint32_t bytes, uint64_t delivered) {
    if (int w = WriteAll(out, data, bytes)) return w;
    if (message_) return message_(context_, static_cast<int>(delivered * 100 / size), 100, 0, wide.c_str());
    return 0;
  });
  // An empty file is complete at once: the caller hears of it like of any other.
  if (status == kErrorSuccess && size == 0 && message_)
    status = message_(context_, 100, 100, 0, wide.c_str());
  CloseHandle(&out);
  return report(status);
}

int CFileTypeRecovery::ReadEntryData(const FileEntryRecord* entry, char16_t* tempPath,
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
  const uint64_t size = temp.empty() ? std::min(uint64_t{entry->size}, uint64_t{*bufferSize}) : uint64_t{entry->size};
  uint64_t copied = 0;
  int status = CopyCarvedData(*entry, size, [&](const uint8_t* data, uint32_t bytes, uint64_t delivered) {
    int result = kErrorSuccess;
    if (out != kInvalidHandle) {
      result = WriteAll(out, data, bytes);
    } else {
      std::memcpy(buffer + copied, data, bytes);
      copied += bytes;
    }
    if (result) return result;
    if (callback) return callback(context, static_cast<int>(delivered * 100 / size), 0);
    return 0;
  });
  if (status == kErrorSuccess && size == 0 && callback) status = callback(context, 100, 0);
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
