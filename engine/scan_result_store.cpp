/*
 * Keeps a scan's found records in a log of fixed-size records, either in a file of the current
 * history folder or in memory, beside two companion files for folder relations and folder names.
 * AppendRecord hands out slots in a write buffer that is written as one block whenever it fills;
 * Flush writes the rest and rewrites the companions when AddRelation changed them. Record indices
 * start at 1 and each keeps a fixed position in the log, even after a failed block write, whose
 * error is held back and returned by the next Flush. OpenLog or OpenInMemory comes first; CloseLog
 * flushes and resets everything.
 */
#include "engine/scan_result_store.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "engine/file_category.h"
#include "engine/scan_history.h"
#include "engine/scan_result_store_state.h"
#include "engine/text_format.h"
#include "platform/codepage.h"
#include "platform/os_error.h"
#include "platform/os_file.h"

namespace pellmoor {

namespace {

// The companion files are named after the log.
constexpr char16_t kRelationSuffix[] = u"_Relation";
constexpr char16_t kFolderSuffix[] = u"_DirInfo";

}  // namespace

// The record log: records appended through the write buffer, written in
// blocks, read back by position.

int ScanResultStore::State::WritePending() {
  if (pendingBytes == 0) return kErrorSuccess;
  if (inMemory) {
    try {
      // The vector grows to the end of the pending block; failure to grow is returned as a status
      // instead of thrown.
      memoryLog.resize(flushedBytes + static_cast<uint64_t>(pendingBytes));
    } catch (const std::bad_alloc&) {
      return kErrorNotEnoughMemory;
    }
    std::memcpy(memoryLog.data() + flushedBytes, writeBuffer.get(), static_cast<std::size_t>(pendingBytes));
    return kErrorSuccess;
  }
  if (logFile < 0) return kErrorInvalidHandle;
  return WriteAllAt(logFile, flushedBytes, writeBuffer.get(), static_cast<std::size_t>(pendingBytes));
}

int ScanResultStore::State::ReadLog(uint64_t offset, void* buffer, uint64_t bytes) const {
  if (inMemory) {
    // A block whose write failed for want of memory reads as missing.
    if (offset > memoryLog.size() || bytes > memoryLog.size() - offset) return kErrorHandleEof;
    std::memcpy(buffer, memoryLog.data() + offset, static_cast<std::size_t>(bytes));
    return kErrorSuccess;
  }
  uint32_t got = 0;
  return ReadAt(logFile, offset, buffer, static_cast<uint32_t>(bytes), &got);
}

int ScanResultStore::State::LogBytes(uint64_t* bytes) const {
  if (inMemory) {
    *bytes = memoryLog.size();
    return kErrorSuccess;
  }
  return QueryDeviceLength(logFile, bytes);
}

int ScanResultStore::State::ReadRecord(uint32_t index, FileEntryRecord* out) {
  // Indices start at 1, so 0 and anything past the last appended record are rejected.
  if (index == 0 || index > recordCount) return kErrorInvalidParameter;
  const uint64_t offset = OffsetOf(index);
  // Records not yet written sit in the write buffer, at their distance past flushedBytes.
  if (offset >= flushedBytes) {
    const uint64_t inBuffer = offset - flushedBytes;
    if (inBuffer + kStoreRecordBytes > static_cast<uint64_t>(pendingBytes)) return kErrorInvalidParameter;
    std::memcpy(out, writeBuffer.get() + inBuffer, kStoreRecordBytes);
  } else {
    if (!HasLog()) return kErrorInvalidHandle;
    if (int status = ReadLog(offset, out, kStoreRecordBytes)) return status;
  }
  // The name is always zero-terminated, whatever the log held.
  out->name[kRecordNameBytes - 1] = 0;
  return kErrorSuccess;
}

ScanResultStore::ScanResultStore() : state_(std::make_unique<State>()) {
  std::u16string known;
  // Every category's patterns are joined with "|" and lowercased into one text the store keeps.
  for (int c = 0; c < kFileCategoryCount; ++c) known += CategoryPatterns(static_cast<FileCategory>(c)) + u"|";
  // ".other" is what none of the categories would list as a filter.
  state_->knownTypes = LowerAscii(Utf16ToUtf8(known));
}

ScanResultStore::~ScanResultStore() { CloseLog(); }

void ScanResultStore::RemoveLog(const std::u16string& logPath) {
  std::error_code ec;
  for (const char16_t* suffix : {u"", kRelationSuffix, kFolderSuffix})
    std::filesystem::remove(Utf16ToUtf8(logPath + suffix), ec);
}

int ScanResultStore::OpenLog(const std::u16string& logName) {
  CloseLog();
  State& s = *state_;
  std::u16string folder = ScanHistory::Instance().CurrentHistoryFolder();
  if (!folder.empty() && folder.back() != u'/') folder += u'/';
  if (int status = CreateFolderWithParents(Utf16ToUtf8(folder))) return status;

  s.logPath = folder + logName;
  s.relationPath = s.logPath + kRelationSuffix;
  s.folderPath = s.logPath + kFolderSuffix;
  if (int status = OpenReadWriteFile(Utf16ToUtf8(s.logPath), &s.logFile)) return status;
  if (int status = OpenReadWriteFile(Utf16ToUtf8(s.relationPath), &s.relationFile)) {
    CloseHandle(&s.logFile);
    return status;
  }
  uint64_t logBytes = 0;
  if (int status = QueryDeviceLength(s.logFile, &logBytes)) {
    CloseHandle(&s.logFile);
    CloseHandle(&s.relationFile);
    return status;
  }
  // A reopened log goes on after its last whole record, so that every record
  // appended now still carries its own position; a torn last record left by
  // an interrupted write is cut off.
  const uint64_t wholeRecords = std::min<uint64_t>(logBytes / kStoreRecordBytes, UINT32_MAX);
  s.recordCount = static_cast<uint32_t>(wholeRecords);
  s.flushedBytes = s.appendedBytes = wholeRecords * kStoreRecordBytes;
  if (logBytes != s.flushedBytes) (void)TruncateFile(s.logFile, s.flushedBytes);
  s.relations = ReadRelationFile(s.relationFile, s.recordCount);

  // Buffers come from nothrow new; a failure closes the log again and reports not enough memory.
  s.readBuffer.reset(new (std::nothrow) uint8_t[kBufferCapacity]);
  if (!s.readBuffer || !s.EnsureWriteBuffer()) {
    CloseLog();
    return kErrorNotEnoughMemory;
  }

  // The folder companion is optional: when it cannot be opened, the folder list starts empty.
  if (OpenReadWriteFile(Utf16ToUtf8(s.folderPath), &s.folderFile) == kErrorSuccess)
    s.folders = ReadFolderFile(s.folderFile, s.recordCount);
  // Marks the ancestor index out of date and the companions as needing a write at the next Flush.
  s.ancestorIndexStale = true;
  s.companionsDirty = true;
  return kErrorSuccess;
}

int ScanResultStore::OpenInMemory() {
  CloseLog();
  State& s = *state_;
  s.inMemory = true;
  s.readBuffer.reset(new (std::nothrow) uint8_t[kBufferCapacity]);
  if (!s.readBuffer || !s.EnsureWriteBuffer()) {
    CloseLog();
    return kErrorNotEnoughMemory;
  }
  return kErrorSuccess;
}

void ScanResultStore::CloseLog() {
  State& s = *state_;
  // Pending records are written before the handles close; the flush status is dropped.
  if (s.HasLog()) Flush();
  CloseHandle(&s.logFile);
  CloseHandle(&s.relationFile);
  CloseHandle(&s.folderFile);
  s.writeBuffer.reset();
  s.readBuffer.reset();
  s.relations.clear();
  s.folders.clear();
  s.parentKeys.clear();
  s.parentPlaceOf.clear();
  s.parentPlacePastLog.clear();
  s.folderOf.clear();
  s.ClearPathCache();
  s.ancestorIndexStale = true;
  s.flushedBytes = s.appendedBytes = 0;
  s.pendingBytes = 0;
  s.recordCount = 0;
  s.deferredError = 0;
  s.inMemory = false;
  s.memoryLog = {};
}

FileEntryRecord* ScanResultStore::AppendRecord() {
  State& s = *state_;
  if (!s.EnsureWriteBuffer()) return nullptr;
  // Once pendingBytes plus one more record would pass kBufferCapacity, the full block is written
  // at flushedBytes and the buffer starts over.
  if (s.pendingBytes + static_cast<int32_t>(kStoreRecordBytes) > kBufferCapacity) {
    // Only the first failed block's status is kept for Flush to return.
    if (int status = s.WritePending(); status && !s.deferredError) s.deferredError = status;
    // Positions stay fixed even when a write failed: the next block goes after it.
    s.flushedBytes += static_cast<uint64_t>(s.pendingBytes);
    s.pendingBytes = 0;
  }
  // The slot lives in the write buffer, which is reused once its block is written, so the caller
  // must fill it before the next AppendRecord; nullptr means no buffer could be had.
  auto* slot = reinterpret_cast<FileEntryRecord*>(s.writeBuffer.get() + s.pendingBytes);
  s.pendingBytes += static_cast<int32_t>(kStoreRecordBytes);
  s.appendedBytes += kStoreRecordBytes;
  ++s.recordCount;
  return slot;
}

void ScanResultStore::AddRelation(FolderKey key, uint32_t recordIndex, uint32_t entryKey,
                                  const char* name) {
  State& s = *state_;
  // Each folder key collects its children's record indices in call order; a name also adds a
  // folder info record.
  s.relations[key].push_back(recordIndex);
  if (name != nullptr) {
    FolderInfoRecord folder;
    folder.entryKey = entryKey;
    folder.recordIndex = recordIndex;
    SetNameField(folder.name, std::string_view(name, strnlen(name, kRecordNameBytes)));
    s.folders.push_back(folder);
  }
  s.ancestorIndexStale = true;
  s.companionsDirty = true;
}

int ScanResultStore::Flush() {
  State& s = *state_;
  // On failure the pending block stays, so a later Flush writes it again at the same position.
  if (int status = s.WritePending()) return status;
  s.flushedBytes += static_cast<uint64_t>(s.pendingBytes);
  s.pendingBytes = 0;
  // With nothing new for the companions, the held-back block error is returned and cleared.
  if (!s.companionsDirty) return std::exchange(s.deferredError, 0);
  if (s.relationFile >= 0) {
    // A companion write failure returns at once, leaving the companions marked dirty and the
    // held-back error in place.
    if (int status = WriteRelationFile(s.relationFile, s.relations)) return status;
  }
  if (s.folderFile >= 0) {
    if (int status = WriteFolderFile(s.folderFile, s.folders)) return status;
  }
  s.companionsDirty = false;
  const int deferred = s.deferredError;
  s.deferredError = 0;
  return deferred;
}

uint32_t ScanResultStore::recordCount() const { return state_->recordCount; }
const std::u16string& ScanResultStore::logPath() const { return state_->logPath; }
const std::map<FolderKey, std::vector<uint32_t>>& ScanResultStore::relations() const {
  return state_->relations;
}
const std::vector<FolderInfoRecord>& ScanResultStore::folders() const { return state_->folders; }

}  // namespace pellmoor
