/*
 * Implements the store-backed engine base: it picks unused scan-log names, creates and replaces
 * the ScanResultStore, and forwards progress and per-file messages to the callbacks set on it.
 * Every listing call first flushes the store, so records still waiting in its write buffer are
 * visible, and then answers from the store's relation map and log. Recovery and preview both run
 * one entry's bytes through the derived engine's CopyEntryData with a sink. Recovery writes the
 * bytes to an output file; preview writes them to a preview file or the caller's buffer. Folder
 * recovery walks the tree through this class's own ListFolder and RecoverFile.
 */
#include "engine/store_backed_recovery.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "engine/folder_tree_recovery.h"
#include "engine/preview_file.h"
#include "engine/scan_history.h"
#include "engine/text_format.h"
#include "platform/codepage.h"
#include "platform/os_file.h"

namespace pellmoor {

namespace {

// Logs of one name in one folder: numbering ends here long before any real
// history folder could hold that many.
constexpr int kMaxLogNumber = 10000;

}  // namespace

std::u16string FastScanLogName(uint64_t areaStart, const std::tm& t) {
  char text[96];
  // The fields are run together with no separators and no zero padding. Only the minute takes two
  // places, so a minute below 10 shows a leading space, such as " 7".
  std::snprintf(text, sizeof(text), "Fast_%lld_%d%d%d%d%2d", static_cast<long long>(areaStart),
                t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min);
  return Utf8ToUtf16(text);
}

CStoreBackedRecovery::CStoreBackedRecovery() = default;
CStoreBackedRecovery::~CStoreBackedRecovery() = default;

// Candidates are name, then name_1, name_2 and so on up to name_9999. The last candidate tried is
// returned even if a file of that name exists.
std::u16string CStoreBackedRecovery::UnusedLogName(const std::u16string& name) {
  std::u16string folder = ScanHistory::Instance().CurrentHistoryFolder();
  // The separator is needed so that folder + unique forms a path inside the history folder.
  if (!folder.empty() && folder.back() != u'/') folder += u'/';
  std::u16string unique = name;
  std::error_code ec;
  // The error-code overload of exists reports false on error, so an unreadable folder ends the
  // search at the current candidate.
  for (int n = 1; std::filesystem::exists(Utf16ToUtf8(folder + unique), ec) && n < kMaxLogNumber; ++n)
    unique = name + u"_" + Utf8ToUtf16(std::to_string(n));
  return unique;
}

int CStoreBackedRecovery::StartStore(const std::u16string& logName) {
  // Assigning a new store destroys the previous store, so results of an earlier scan are no longer
  // reachable through this object.
  store_ = std::make_unique<ScanResultStore>();
  logName_ = logName;
  // The callback is kept in listCallback_, so each new store receives it even when it was set
  // before any scan.
  if (listCallback_) store_->SetListCallback(listCallback_, listContext_);
  return resultsInMemory_ ? store_->OpenInMemory() : store_->OpenLog(logName);
}

void CStoreBackedRecovery::DropStore() {
  store_.reset();
  // Once the store is dropped, the listing calls answer as they do before a scan.
  logName_.clear();
}

int CStoreBackedRecovery::SetScanCallbacks(ScanProgressCallback progress, MessageCallback message,
                                           void* context, int progressScale) {
  progress_ = progress;
  message_ = message;
  context_ = context;
  progressScale_ = progressScale;
  return kErrorSuccess;
}

int CStoreBackedRecovery::ReportScanProgress(int percent, int secondsLeft, uint64_t sectorsDone,
                                             uint64_t sectorsTotal, uint64_t filesFound) {
  if (!progress_) return kErrorSuccess;
  // The callback receives the scale given to SetScanCallbacks, 100 unless one was set.
  return progress_(context_, percent, progressScale_, secondsLeft, sectorsDone, sectorsTotal,
                   filesFound);
}

int CStoreBackedRecovery::ReportFile(int percent, int status, const std::u16string& outputPath) {
  if (!message_) return kErrorSuccess;
  // Per-file messages always use a scale of 100.
  return message_(context_, percent, 100, status, outputPath.c_str());
}

// ---------------------------------------------------------------------------
// Listing

FolderKey CStoreBackedRecovery::FolderKeyOf(const FileEntryRecord* folder, int depth) const {
  // The root, passed as a null folder, maps to key 0. Any other folder combines its entryKey with
  // the requested depth.
  return folder ? MakeFolderKey(folder->entryKey, static_cast<uint32_t>(depth)) : FolderKey{0};
}

int CStoreBackedRecovery::ListFolder(const FileEntryRecord* folder, int depth,
                                     std::vector<FileEntryRecord>* out) {
  if ((!folder && depth != 0) || depth < 0 || !out) return kErrorInvalidParameter;
  if (!store_) return kErrorSuccess;
  // A flush failure is returned as is, and no listing is attempted.
  if (int status = store_->Flush()) return status;
  return store_->ListChildren(FolderKeyOf(folder, depth), out);
}

int CStoreBackedRecovery::CountFiles(const FileEntryRecord* folder, int depth, uint32_t* count) {
  if ((!folder && depth != 0) || depth < 0 || !count) return kErrorInvalidParameter;
  *count = 0;
  if (!store_) return kErrorSuccess;
  if (int status = store_->Flush()) return status;
  return store_->CountFilesBelow(FolderKeyOf(folder, depth), count);
}

uint64_t CStoreBackedRecovery::GetEntryCount() { return store_ ? store_->recordCount() : 0; }

int CStoreBackedRecovery::GetEntryPath(const FileEntryRecord* entry, char16_t* path, int pathChars) {
  if (!entry || !path || pathChars <= 0) return kErrorInvalidParameter;
  // The path is cleared first, so a call with no store returns an empty string.
  path[0] = 0;
  if (!store_) return kErrorSuccess;
  if (int status = store_->Flush()) return status;
  return store_->EntryPath(*entry, path, pathChars);
}

int CStoreBackedRecovery::SetListCallback(ListProgressCallback callback, void* context) {
  listCallback_ = callback;
  listContext_ = context;
  // The callback is stored here and also passed to the live store. Either order of SetListCallback
  // and StartStore reaches the store.
  if (store_) store_->SetListCallback(callback, context);
  return kErrorSuccess;
}

int CStoreBackedRecovery::ListByType(const char16_t* extensionFilter,
                                     std::vector<FileEntryRecord>* out) {
  if (!store_ || !out) return kListLogUnreadable;
  // A null filter is treated as an empty filter.
  return store_->ListByExtension(extensionFilter ? extensionFilter : u"", out);
}

int CStoreBackedRecovery::VisitByType(const char16_t* extensionFilter, ListedEntryVisitor& visitor) {
  if (!store_) return kListLogUnreadable;
  return store_->VisitByExtension(extensionFilter ? extensionFilter : u"", visitor);
}

// ---------------------------------------------------------------------------
// Recovery

int CStoreBackedRecovery::Recover(const FileEntryRecord* entry, const char16_t* outputPath,
                                  int depthBase) {
  if (!entry || !outputPath) return kErrorInvalidParameter;
  const std::string path = Utf16ToUtf8(outputPath);
  // For a file, its parent folders are created first, so an output path that lies deep in missing
  // folders still works.
  if (!entry->isFolder) {
    if (int status = CreateFolderWithParents(std::filesystem::path(path).parent_path().string()))
      return status;
    return RecoverFile(*entry, path);
  }
  int32_t separators = 0;
  CountPathSeparators(outputPath, &separators);
  // The folder's depth is the separator count of outputPath minus depthBase, clamped at zero. For
  // example, 4 separators with depthBase 1 give depth 3, and depthBase 6 gives 0.
  return RecoverFolder(*entry, path, std::max(0, separators - depthBase));
}

int CStoreBackedRecovery::RecoverFolder(const FileEntryRecord& folder, const std::string& path,
                                        int depth) {
  // The tree walk lists children through ListFolder, which flushes and validates and uses the
  // derived FolderKeyOf. It copies files through RecoverFile.
  return RecoverFolderTree(
      folder, path, depth,
      {[this](const FileEntryRecord& f, int d, std::vector<FileEntryRecord>* out) { return ListFolder(&f, d, out); },
       [this](const FileEntryRecord& file, const std::string& filePath) { return RecoverFile(file, filePath); }});
}

int CStoreBackedRecovery::RecoverFile(const FileEntryRecord& entry, const std::string& path) {
  const std::u16string widePath = Utf8ToUtf16(path);
  // A failed file is told once more with its error; a callback's own answer is not.
  auto finish = [&](int status) {
    if (status > 0) ReportFile(100, status, widePath);
    return status;
  };
  // A refused entry gets no output file at all.
  if (int status = CheckEntry(entry)) return finish(status);
  OsHandle out = kInvalidHandle;
  // Truncated on open: the file ends up holding exactly the recovered bytes.
  if (int status = OpenOutputFile(path, &out)) return finish(status);
  const uint64_t size = entry.size;  // packed field: copied, never bound by reference
  int status = kErrorSuccess;
  // An empty entry produces an empty file and exactly one 100% report. CopyEntryData is not
  // called.
  if (size == 0) {
    status = ReportFile(100, kErrorSuccess, widePath);
  } else {
    uint64_t written = 0;
    status = CopyEntryData(entry, size, [&](const uint8_t* data, uint32_t bytes) {
      if (int failed = WriteAll(out, data, bytes)) return failed;
      written += bytes;
      // Progress is the percentage of bytes written. For example, 250 of 1,000 bytes reports 25. A
      // non-zero callback answer stops the copy and becomes the status.
      return ReportFile(static_cast<int>(written * 100 / size), kErrorSuccess, widePath);
    });
    // Data that runs past the disk's end leaves a short copy: it is kept, but
    // it is not a recovered file.
    if (status == kErrorSuccess && written < size) status = kErrorHandleEof;
  }
  // The copy carries the file's own times, not the time of its recovery.
  if (status == kErrorSuccess) SetFileTimes(out, entry.accessed, entry.modified);
  // The handle is closed on every path after a successful open. A failed file's partial output is
  // not deleted here.
  CloseHandle(&out);
  return finish(status);
}

// ---------------------------------------------------------------------------
// Preview data

int CStoreBackedRecovery::ReadEntryData(const FileEntryRecord* entry, char16_t* tempPath,
                                        uint8_t* buffer, uint32_t* bufferSize,
                                        ListProgressCallback callback, void* context) {
  // Without a callback, each report counts as a go-ahead, 0.
  auto tell = [&](int percent, int status) {
    return callback ? callback(context, percent, status) : kErrorSuccess;
  };
  // Failures before the copy are reported once at 100% with their status.
  auto fail = [&](int status) {
    tell(100, status);
    return status;
  };
  if (!entry) return fail(kErrorInvalidParameter);
  // A non-empty preview path selects file mode. Otherwise the data goes to the caller's buffer.
  const std::string filePath = PreviewFilePath(RecordName(*entry));
  const bool fileMode = !filePath.empty();
  // Buffer mode needs bufferSize. It also needs buffer, unless the stated capacity is 0.
  if (!fileMode && (!bufferSize || (!buffer && *bufferSize))) return fail(kErrorInvalidParameter);
  // The capacity is read before *bufferSize is cleared. After that, *bufferSize means bytes
  // delivered, 0 until the copy runs.
  const uint32_t capacity = fileMode ? 0 : *bufferSize;
  if (bufferSize) *bufferSize = 0;

  OsHandle out = kInvalidHandle;
  if (fileMode) {
    const std::u16string wide = Utf8ToUtf16(filePath);
    if (!tempPath) return fail(kErrorInvalidParameter);
    // The path must fit with its terminator, so at most kTempPathChars - 1 characters are
    // accepted.
    if (wide.size() >= static_cast<std::size_t>(kTempPathChars)) return fail(kErrorFilenameTooLong);
    std::copy(wide.begin(), wide.end(), tempPath);
    tempPath[wide.size()] = 0;
    if (int status = CreatePreviewFile(filePath, &out)) {
      // No path is left in tempPath for a file that could not be created.
      tempPath[0] = 0;
      return fail(status);
    }
  } else if (tempPath) {
    tempPath[0] = 0;  // the data went to the buffer
  }

  const uint64_t entrySize = entry->size;  // packed field: copied, never bound by reference
  // In buffer mode the copy is clipped to the capacity. For example, a 10,000-byte entry with a
  // 4,096-byte buffer copies 4,096 bytes.
  const uint64_t total = fileMode ? entrySize : std::min<uint64_t>(entrySize, capacity);
  uint64_t done = 0;
  int result = CheckEntry(*entry);
  // With nothing to copy, whether an empty entry or a zero capacity, only a single 100% report is
  // made.
  if (result == kErrorSuccess && total == 0) {
    result = tell(100, kErrorSuccess);
  } else if (result == kErrorSuccess) {
    result = CopyEntryData(*entry, total, [&](const uint8_t* data, uint32_t bytes) {
      // An engine delivers no more than asked; the buffer is never overrun whatever it does.
      bytes = static_cast<uint32_t>(std::min<uint64_t>(bytes, total - done));
      if (fileMode) {
        if (int failed = WriteAll(out, data, bytes)) return failed;
      } else {
        std::memcpy(buffer + done, data, bytes);
      }
      done += bytes;
      // Percent is measured against total, not the entry size. A clipped buffer copy therefore
      // still reaches 100.
      return tell(static_cast<int>(done * 100 / total), kErrorSuccess);
    });
  }
  // A positive failure status is reported once more at 100%, like in RecoverFile.
  if (result > 0) tell(100, result);
  if (fileMode) {
    CloseHandle(&out);
    // A preview file that was not completely filled is deleted, and tempPath is cleared, so the
    // caller is never handed a partial preview.
    if (result != kErrorSuccess) {
      std::error_code ec;
      std::filesystem::remove(filePath, ec);
      tempPath[0] = 0;
    }
  } else {
    *bufferSize = static_cast<uint32_t>(done);
  }
  return result;
}

}  // namespace pellmoor
