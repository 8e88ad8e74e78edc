#include "engine/scan_result_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <deque>
#include <filesystem>
#include <new>
#include <set>
#include <string_view>
#include <utility>

#include "engine/category_patterns.h"
#include "engine/file_category.h"
#include "engine/scan_history.h"
#include "engine/text_format.h"
#include "platform/codepage.h"
#include "platform/os_error.h"

namespace pellmoor {

namespace {

constexpr uint64_t kRecordBytes = sizeof(FileEntryRecord);
// Above this size a type listing does not offer "other" files: there would be
// too many of them to hold in one listing.
constexpr uint64_t kOtherListingLimit = 134'217'727;
constexpr std::size_t kFilterBytes = 4096;

// Record offsets are 64-bit: a log of a large disk passes 2 GiB long before
// its 32-bit record numbers run out.
uint64_t OffsetOf(uint32_t recordIndex) { return (static_cast<uint64_t>(recordIndex) - 1) * kRecordBytes; }

// Whether "." + extension occurs in a type filter's text: the filter rule of
// a type listing, so "*.jpg" also lists "jp". Both sides are lower-cased.
bool FilterHolds(std::string_view filter, std::string_view extension) {
  if (extension.empty()) return false;
  for (std::size_t at = filter.find(extension, 1); at != std::string_view::npos;
       at = filter.find(extension, at + 1)) {
    if (filter[at - 1] == '.') return true;
  }
  return false;
}

// Pictures whose first bytes contradict their extension are kept out of the
// listings (they are mostly thumbnails and fragments), but they still count.
bool IsHiddenPicture(const FileEntryRecord& record) {
  return record.contentState == 0 &&
         CategoryListHolds(CategoryList::kPicture, ExtensionOf(RecordName(record)));
}

int StatusOf(const std::error_code& ec) { return ErrorFromErrno(ec.value()); }

}  // namespace

// Sorted through precomputed keys so that the 346-byte records move only once.
void SortListing(std::vector<FileEntryRecord>* out) {
  if (out->size() < 2) return;
  struct Key {
    bool folder;
    std::string_view name;
    uint32_t at;
  };
  std::vector<Key> keys;
  keys.reserve(out->size());
  for (uint32_t i = 0; i < out->size(); ++i) {
    keys.push_back({(*out)[i].isFolder != 0, RecordName((*out)[i]), i});
  }
  std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
    if (a.folder != b.folder) return !a.folder;
    return std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(),
                                        [](char p, char q) {
                                          return static_cast<unsigned char>(LowerAscii(p)) <
                                                 static_cast<unsigned char>(LowerAscii(q));
                                        });
  });
  std::vector<FileEntryRecord> sorted;
  sorted.reserve(out->size());
  for (const Key& key : keys) sorted.push_back((*out)[key.at]);
  out->swap(sorted);
}

namespace {

int WriteAllAt(int fd, uint64_t offset, const void* data, std::size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = ::pwrite(fd, p, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return LastOsError();
    if (n == 0) return kErrorWriteFault;
    p += n;
    offset += static_cast<uint64_t>(n);
    size -= static_cast<std::size_t>(n);
  }
  return kErrorSuccess;
}

int ReadAllAt(int fd, uint64_t offset, void* data, std::size_t size) {
  auto* p = static_cast<uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = ::pread(fd, p, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return LastOsError();
    if (n == 0) return kErrorReadFault;
    p += n;
    offset += static_cast<uint64_t>(n);
    size -= static_cast<std::size_t>(n);
  }
  return kErrorSuccess;
}

int FileSize(int fd, uint64_t* size) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return LastOsError();
  *size = static_cast<uint64_t>(st.st_size);
  return kErrorSuccess;
}

int ReadWhole(int fd, std::string* text) {
  uint64_t size = 0;
  if (int status = FileSize(fd, &size)) return status;
  try {
    text->assign(size, '\0');
  } catch (const std::bad_alloc&) {
    return kErrorNotEnoughMemory;
  }
  return ReadAllAt(fd, 0, text->data(), text->size());
}

int OpenReadWrite(const std::u16string& path, int* fd) {
  *fd = ::open(Utf16ToUtf8(path).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  return *fd < 0 ? LastOsError() : kErrorSuccess;
}

void CloseFd(int* fd) {
  if (*fd >= 0) ::close(*fd);
  *fd = kInvalidHandle;
}

// A decimal number of at most max; false for anything else.
bool ParseNumber(std::string_view text, bool allowSign, uint64_t max, uint64_t* value,
                 bool* negative) {
  *negative = false;
  if (allowSign && !text.empty() && text[0] == '-') {
    *negative = true;
    text.remove_prefix(1);
  }
  if (text.empty()) return false;
  uint64_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v > max) return false;
  *value = v;
  return true;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// One child index of the relation file. Older files wrote indices as signed
// 32-bit numbers, so "-1294967296" is index 3,000,000,000; 0 is no position.
bool ParseIndex(std::string_view text, uint32_t* index) {
  uint64_t v = 0;
  bool negative = false;
  if (!ParseNumber(Trim(text), true, UINT32_MAX, &v, &negative)) return false;
  if (negative) {
    if (v == 0 || v > 0x80000000ULL) return false;
    v = 0x100000000ULL - v;
  }
  if (v == 0) return false;
  *index = static_cast<uint32_t>(v);
  return true;
}

}  // namespace

std::string FormatRelations(const std::map<FolderKey, std::vector<uint32_t>>& relations) {
  std::string text;
  char number[24];
  for (const auto& [key, children] : relations) {
    text += " | ";
    text.append(number, std::to_chars(number, number + sizeof(number), key).ptr);
    text += " - [";
    for (std::size_t i = 0; i < children.size(); ++i) {
      if (i) text += ',';
      text.append(number, std::to_chars(number, number + sizeof(number), children[i]).ptr);
    }
    text += ']';
  }
  return text;
}

// The file is not trusted: a group counts only when its key is a number and
// its list is closed by "]" before the next group begins; numbers inside the
// list that do not parse are left out.
std::map<FolderKey, std::vector<uint32_t>> ParseRelations(const std::string& text) {
  static constexpr std::string_view kGroup = " | ";
  static constexpr std::string_view kOpen = " - [";
  std::map<FolderKey, std::vector<uint32_t>> relations;
  const std::string_view all(text);
  std::size_t pos = 0;
  while (true) {
    const std::size_t group = all.find(kGroup, pos);
    if (group == std::string_view::npos) break;
    pos = group + kGroup.size();
    std::size_t digitsEnd = pos;
    while (digitsEnd < all.size() && all[digitsEnd] >= '0' && all[digitsEnd] <= '9') ++digitsEnd;
    uint64_t key = 0;
    bool negative = false;
    if (!ParseNumber(all.substr(pos, digitsEnd - pos), false, UINT64_MAX, &key, &negative)) continue;
    if (all.substr(digitsEnd, kOpen.size()) != kOpen) continue;
    const std::size_t listStart = digitsEnd + kOpen.size();
    const std::size_t close = all.find(']', listStart);
    const std::size_t next = all.find(kGroup, listStart);
    if (close == std::string_view::npos || (next != std::string_view::npos && next < close)) continue;
    std::vector<uint32_t> children;
    std::string_view list = all.substr(listStart, close - listStart);
    while (!list.empty()) {
      const std::size_t comma = list.find(',');
      uint32_t index = 0;
      if (ParseIndex(list.substr(0, comma), &index)) children.push_back(index);
      if (comma == std::string_view::npos) break;
      list.remove_prefix(comma + 1);
    }
    pos = close + 1;
    if (children.empty()) continue;
    auto& target = relations[key];
    target.insert(target.end(), children.begin(), children.end());
  }
  return relations;
}

std::vector<FolderInfoRecord> ParseFolderRecords(const uint8_t* data, std::size_t size,
                                                 uint32_t recordCount) {
  std::vector<FolderInfoRecord> folders;
  if (data == nullptr) return folders;
  const std::size_t whole = size / sizeof(FolderInfoRecord);
  folders.reserve(whole);
  for (std::size_t i = 0; i < whole; ++i) {
    FolderInfoRecord folder;
    std::memcpy(&folder, data + i * sizeof(FolderInfoRecord), sizeof(folder));
    if (folder.recordIndex == 0 || folder.recordIndex > recordCount) continue;
    folder.name[kRecordNameBytes - 1] = 0;
    folders.push_back(folder);
  }
  return folders;
}

struct ScanResultStore::State {
  // Bytes of the log that are on disk, and the records waiting in writeBuffer.
  uint64_t flushedBytes = 0;
  int32_t pendingBytes = 0;
  uint32_t recordCount = 0;
  uint64_t appendedBytes = 0;
  // A buffer write that failed while appending; reported by the next Flush.
  int deferredError = 0;
  std::unique_ptr<uint8_t[]> writeBuffer;
  std::unique_ptr<uint8_t[]> readBuffer;
  int logFile = kInvalidHandle;
  int relationFile = kInvalidHandle;
  int folderFile = kInvalidHandle;
  ListProgressCallback listCallback = nullptr;
  void* listContext = nullptr;
  std::u16string logPath, relationPath, folderPath;
  std::map<FolderKey, std::vector<uint32_t>> relations;
  std::vector<FolderInfoRecord> folders;
  std::string knownTypes;

  // Lookups of CollectAncestors, rebuilt after the relations change: the first
  // key (in map order) whose list holds an index, and the first folder record
  // of an entryKey.
  bool ancestorIndexStale = true;
  // The companion files are rewritten whole, so only when the map or folder
  // list changed: listings and path lookups flush before every read.
  bool companionsDirty = true;
  std::vector<std::pair<uint32_t, FolderKey>> parentOf;
  std::vector<std::pair<uint32_t, std::size_t>> folderOf;

  bool EnsureWriteBuffer() {
    if (!writeBuffer) writeBuffer.reset(new (std::nothrow) uint8_t[kBufferCapacity]);
    return writeBuffer != nullptr;
  }

  int WritePending() {
    if (pendingBytes == 0) return kErrorSuccess;
    if (logFile < 0) return kErrorInvalidHandle;
    return WriteAllAt(logFile, flushedBytes, writeBuffer.get(), static_cast<std::size_t>(pendingBytes));
  }

  // One record by its 1-based position, from the log or from the records not
  // yet written. The name always ends inside its field.
  int ReadRecord(uint32_t index, FileEntryRecord* out) {
    if (index == 0 || index > recordCount) return kErrorInvalidParameter;
    const uint64_t offset = OffsetOf(index);
    if (offset >= flushedBytes) {
      const uint64_t inBuffer = offset - flushedBytes;
      if (inBuffer + kRecordBytes > static_cast<uint64_t>(pendingBytes)) return kErrorInvalidParameter;
      std::memcpy(out, writeBuffer.get() + inBuffer, kRecordBytes);
    } else {
      if (logFile < 0) return kErrorInvalidHandle;
      if (int status = ReadAllAt(logFile, offset, out, kRecordBytes)) return status;
    }
    out->name[kRecordNameBytes - 1] = 0;
    return kErrorSuccess;
  }

  const std::vector<uint32_t>* ChildrenOf(FolderKey key) const {
    if (relations.empty()) return nullptr;
    if (key == 0) return &relations.begin()->second;
    const auto it = relations.find(key);
    return it == relations.end() ? nullptr : &it->second;
  }

  void RebuildAncestorIndex() {
    if (!ancestorIndexStale) return;
    parentOf.clear();
    for (const auto& [key, children] : relations) {
      for (uint32_t index : children) parentOf.emplace_back(index, key);
    }
    std::stable_sort(parentOf.begin(), parentOf.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    folderOf.clear();
    for (std::size_t i = 0; i < folders.size(); ++i) {
      folderOf.emplace_back(uint32_t{folders[i].entryKey}, i);
    }
    std::stable_sort(folderOf.begin(), folderOf.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    ancestorIndexStale = false;
  }

  const FolderKey* ParentKeyOf(uint32_t index) const {
    const auto it = std::lower_bound(parentOf.begin(), parentOf.end(), index,
                                     [](const auto& p, uint32_t v) { return p.first < v; });
    return (it != parentOf.end() && it->first == index) ? &it->second : nullptr;
  }

  const FolderInfoRecord* FolderOf(uint32_t entryKey) const {
    const auto it = std::lower_bound(folderOf.begin(), folderOf.end(), entryKey,
                                     [](const auto& p, uint32_t v) { return p.first < v; });
    return (it != folderOf.end() && it->first == entryKey) ? &folders[it->second] : nullptr;
  }

  // The first folder record of the log with that entryKey, for folders that
  // were added without a name.
  int FindFolderInLog(uint32_t entryKey, FileEntryRecord* out) {
    for (uint64_t index = 1; index <= recordCount;) {
      const uint64_t offset = (index - 1) * kRecordBytes;
      if (offset >= flushedBytes) {
        if (int status = ReadRecord(static_cast<uint32_t>(index), out)) return status;
        if (out->isFolder != 0 && out->entryKey == entryKey) {
          out->recordIndex = static_cast<uint32_t>(index);
          return kErrorSuccess;
        }
        ++index;
        continue;
      }
      if (logFile < 0 || !readBuffer) return kErrorInvalidHandle;
      const uint64_t block = std::min<uint64_t>(kBufferCapacity, flushedBytes - offset);
      const uint32_t records = static_cast<uint32_t>(block / kRecordBytes);
      if (int status = ReadAllAt(logFile, offset, readBuffer.get(), records * kRecordBytes)) return status;
      for (uint32_t i = 0; i < records; ++i) {
        const uint8_t* p = readBuffer.get() + i * kRecordBytes;
        uint32_t isFolder, key;
        std::memcpy(&isFolder, p + offsetof(FileEntryRecord, isFolder), 4);
        std::memcpy(&key, p + offsetof(FileEntryRecord, entryKey), 4);
        if (isFolder != 0 && key == entryKey) {
          std::memcpy(out, p, kRecordBytes);
          out->name[kRecordNameBytes - 1] = 0;
          out->recordIndex = static_cast<uint32_t>(index + i);
          return kErrorSuccess;
        }
      }
      index += records;
    }
    return kErrorInvalidParameter;
  }
};

ScanResultStore::ScanResultStore() : state_(std::make_unique<State>()) {
  const std::u16string known = std::u16string(PicturePatterns) + u"|" + std::u16string(AudioPatterns) +
                               u"|" + std::u16string(OfficePatterns) + u"|" +
                               std::u16string(VideoPatterns) + u"|" + std::u16string(ArchivePatterns);
  // ".other" is what none of the category lists would list as a filter.
  state_->knownTypes = LowerAscii(Utf16ToUtf8(known));
}

ScanResultStore::~ScanResultStore() { CloseLog(); }

int ScanResultStore::OpenLog(const std::u16string& logName) {
  CloseLog();
  State& s = *state_;
  std::u16string folder = ScanHistory::Instance().CurrentHistoryFolder();
  if (!folder.empty() && folder.back() != u'/') folder += u'/';
  std::error_code ec;
  std::filesystem::create_directories(Utf16ToUtf8(folder), ec);
  if (ec) return StatusOf(ec);

  s.logPath = folder + logName;
  s.relationPath = s.logPath + u"_Relation";
  s.folderPath = s.logPath + u"_DirInfo";
  if (int status = OpenReadWrite(s.logPath, &s.logFile)) return status;
  if (int status = OpenReadWrite(s.relationPath, &s.relationFile)) {
    CloseFd(&s.logFile);
    return status;
  }
  uint64_t logBytes = 0;
  if (int status = FileSize(s.logFile, &logBytes)) {
    CloseFd(&s.logFile);
    CloseFd(&s.relationFile);
    return status;
  }
  // A reopened log goes on after its last whole record, so that every record
  // appended now still carries its own position; a torn last record left by
  // an interrupted write is cut off.
  const uint64_t wholeRecords = std::min<uint64_t>(logBytes / kRecordBytes, UINT32_MAX);
  s.recordCount = static_cast<uint32_t>(wholeRecords);
  s.flushedBytes = s.appendedBytes = wholeRecords * kRecordBytes;
  if (logBytes != s.flushedBytes) (void)::ftruncate(s.logFile, static_cast<off_t>(s.flushedBytes));

  std::string text;
  if (ReadWhole(s.relationFile, &text) == kErrorSuccess && !text.empty()) {
    s.relations = ParseRelations(text);
    for (auto it = s.relations.begin(); it != s.relations.end();) {
      auto& children = it->second;
      std::erase_if(children, [&](uint32_t index) { return index > s.recordCount; });
      it = children.empty() ? s.relations.erase(it) : std::next(it);
    }
  }

  s.readBuffer.reset(new (std::nothrow) uint8_t[kBufferCapacity]);
  if (!s.readBuffer || !s.EnsureWriteBuffer()) {
    CloseLog();
    return kErrorNotEnoughMemory;
  }

  if (OpenReadWrite(s.folderPath, &s.folderFile) == kErrorSuccess &&
      ReadWhole(s.folderFile, &text) == kErrorSuccess && !text.empty()) {
    s.folders = ParseFolderRecords(reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                                   s.recordCount);
  }
  s.ancestorIndexStale = true;
  s.companionsDirty = true;
  return kErrorSuccess;
}

void ScanResultStore::CloseLog() {
  State& s = *state_;
  if (s.logFile >= 0) Flush();
  CloseFd(&s.logFile);
  CloseFd(&s.relationFile);
  CloseFd(&s.folderFile);
  s.writeBuffer.reset();
  s.readBuffer.reset();
  s.relations.clear();
  s.folders.clear();
  s.parentOf.clear();
  s.folderOf.clear();
  s.ancestorIndexStale = true;
  s.flushedBytes = s.appendedBytes = 0;
  s.pendingBytes = 0;
  s.recordCount = 0;
  s.deferredError = 0;
}

FileEntryRecord* ScanResultStore::AppendRecord() {
  State& s = *state_;
  if (!s.EnsureWriteBuffer()) return nullptr;
  if (s.pendingBytes + static_cast<int32_t>(kRecordBytes) > kBufferCapacity) {
    if (int status = s.WritePending(); status && !s.deferredError) s.deferredError = status;
    // Positions stay fixed even when a write failed: the next block goes after it.
    s.flushedBytes += static_cast<uint64_t>(s.pendingBytes);
    s.pendingBytes = 0;
  }
  auto* slot = reinterpret_cast<FileEntryRecord*>(s.writeBuffer.get() + s.pendingBytes);
  s.pendingBytes += static_cast<int32_t>(kRecordBytes);
  s.appendedBytes += kRecordBytes;
  ++s.recordCount;
  return slot;
}

void ScanResultStore::AddRelation(FolderKey key, uint32_t recordIndex, uint32_t entryKey,
                                  const char* name) {
  State& s = *state_;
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
  if (int status = s.WritePending()) return status;
  s.flushedBytes += static_cast<uint64_t>(s.pendingBytes);
  s.pendingBytes = 0;
  if (!s.companionsDirty) return std::exchange(s.deferredError, 0);
  if (s.relationFile >= 0) {
    const std::string text = FormatRelations(s.relations);
    if (int status = WriteAllAt(s.relationFile, 0, text.data(), text.size())) return status;
    // Cut what a longer earlier text left behind, so it is never read back as groups.
    if (::ftruncate(s.relationFile, static_cast<off_t>(text.size())) != 0) return LastOsError();
  }
  if (s.folderFile >= 0) {
    const std::size_t bytes = s.folders.size() * sizeof(FolderInfoRecord);
    if (int status = WriteAllAt(s.folderFile, 0, s.folders.data(), bytes)) return status;
    if (::ftruncate(s.folderFile, static_cast<off_t>(bytes)) != 0) return LastOsError();
  }
  s.companionsDirty = false;
  const int deferred = s.deferredError;
  s.deferredError = 0;
  return deferred;
}

int ScanResultStore::ListChildren(FolderKey key, std::vector<FileEntryRecord>* out) {
  State& s = *state_;
  const std::vector<uint32_t>* children = s.ChildrenOf(key);
  if (children == nullptr) return kErrorSuccess;
  int result = kErrorSuccess;
  FileEntryRecord record;
  for (uint32_t index : *children) {
    const int status = s.ReadRecord(index, &record);
    if (status == kErrorInvalidParameter) continue;  // an index past the log
    if (status) {
      result = status;
      break;
    }
    record.recordIndex = index;
    if (IsHiddenPicture(record)) continue;
    out->push_back(record);
  }
  SortListing(out);
  return result;
}

int ScanResultStore::CountFilesBelow(FolderKey key, uint32_t* count) {
  State& s = *state_;
  *count = 0;
  if (s.relations.empty()) return kErrorSuccess;
  if (key == 0) key = s.relations.begin()->first;
  // Each folder key is walked once, so a damaged map with loops still ends.
  std::set<FolderKey> seen{key};
  std::deque<FolderKey> queue{key};
  FileEntryRecord record;
  while (!queue.empty()) {
    const FolderKey current = queue.front();
    queue.pop_front();
    const std::vector<uint32_t>* children = s.ChildrenOf(current);
    if (children == nullptr) continue;
    const uint32_t depth = static_cast<uint32_t>(current >> 32);
    for (uint32_t index : *children) {
      const int status = s.ReadRecord(index, &record);
      if (status == kErrorInvalidParameter) continue;
      if (status) return status;
      if (record.isFolder != 0) {
        const FolderKey child = MakeFolderKey(record.entryKey, depth + 1);
        if (seen.insert(child).second) queue.push_back(child);
      } else {
        ++*count;
      }
    }
  }
  return kErrorSuccess;
}

int ScanResultStore::EntryPath(const FileEntryRecord& record, char16_t* path, int pathChars) {
  if (path == nullptr || pathChars <= 0) return kErrorInvalidParameter;
  path[0] = 0;
  std::vector<FileEntryRecord> ancestors;
  CollectAncestors(record, &ancestors);
  std::string text;
  for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) {
    text += RecordName(*it);
    text += '/';
  }
  const std::u16string wide = Utf8ToUtf16(text);
  if (wide.size() + 1 > static_cast<std::size_t>(pathChars)) return kErrorInsufficientBuffer;
  std::copy(wide.begin(), wide.end(), path);
  path[wide.size()] = 0;
  return kErrorSuccess;
}

int ScanResultStore::CollectAncestors(const FileEntryRecord& record,
                                      std::vector<FileEntryRecord>* out) {
  State& s = *state_;
  if (s.relations.empty()) return kErrorSuccess;
  s.RebuildAncestorIndex();
  const FolderKey rootKey = s.relations.begin()->first;
  uint32_t current = record.recordIndex;
  // Folders already on the path: a damaged map that loops ends here.
  std::set<uint32_t> onPath{current};
  while (true) {
    const FolderKey* parentKey = s.ParentKeyOf(current);
    if (parentKey == nullptr || *parentKey == rootKey) return kErrorSuccess;
    const uint32_t parentEntry = static_cast<uint32_t>(*parentKey);
    FileEntryRecord parent;
    if (const FolderInfoRecord* folder = s.FolderOf(parentEntry)) {
      std::memset(&parent, 0, sizeof(parent));
      parent.isFolder = 1;
      parent.entryKey = folder->entryKey;
      parent.recordIndex = folder->recordIndex;
      SetNameField(parent.name, NameInField(folder->name));
    } else if (int status = s.FindFolderInLog(parentEntry, &parent)) {
      return status;  // 87 when no folder has that key
    }
    if (parent.recordIndex == current) return kErrorSuccess;  // a folder that is its own parent
    if (!onPath.insert(uint32_t{parent.recordIndex}).second) return kErrorInvalidParameter;
    out->push_back(parent);
    current = parent.recordIndex;
  }
}

int ScanResultStore::ListByExtension(const std::u16string& filter, std::vector<FileEntryRecord>* out) {
  State& s = *state_;
  std::string wanted = Utf16ToUtf8(filter);
  wanted.resize(Utf8PrefixLength(wanted, kFilterBytes - 1));
  wanted = LowerAscii(wanted);
  Flush();
  uint64_t logBytes = 0;
  if (s.logFile < 0 || !s.readBuffer || FileSize(s.logFile, &logBytes) != kErrorSuccess) return 0;
  const bool other = wanted.find(".other") != std::string::npos && logBytes <= kOtherListingLimit;
  const uint64_t wholeBytes = logBytes - logBytes % kRecordBytes;

  int result = 1;
  for (uint64_t offset = 0; offset < wholeBytes;) {
    const uint64_t block = std::min<uint64_t>(kBufferCapacity, wholeBytes - offset);
    if (ReadAllAt(s.logFile, offset, s.readBuffer.get(), block) != kErrorSuccess) {
      result = 0;
      break;
    }
    for (uint64_t at = 0; at < block; at += kRecordBytes) {
      FileEntryRecord record;
      std::memcpy(&record, s.readBuffer.get() + at, kRecordBytes);
      if (record.isFolder != 0) continue;
      record.name[kRecordNameBytes - 1] = 0;
      if (IsHiddenPicture(record)) continue;
      const std::string extension = LowerAscii(ExtensionOf(RecordName(record)));
      const bool matches = extension.empty()
                               ? other
                               : FilterHolds(wanted, extension) ||
                                     (other && !FilterHolds(s.knownTypes, extension));
      if (!matches) continue;
      record.recordIndex = static_cast<uint32_t>((offset + at) / kRecordBytes + 1);
      out->push_back(record);
    }
    offset += block;
    if (s.listCallback) {
      const int percent = static_cast<int>(offset * 100 / logBytes);
      if (int answer = s.listCallback(s.listContext, percent, 0)) {
        result = answer;
        break;
      }
    }
  }
  SortListing(out);
  return result;
}

void ScanResultStore::SetListCallback(ListProgressCallback callback, void* context) {
  state_->listCallback = callback;
  state_->listContext = context;
}

uint32_t ScanResultStore::recordCount() const { return state_->recordCount; }
const std::u16string& ScanResultStore::logPath() const { return state_->logPath; }
const std::map<FolderKey, std::vector<uint32_t>>& ScanResultStore::relations() const {
  return state_->relations;
}
const std::vector<FolderInfoRecord>& ScanResultStore::folders() const { return state_->folders; }

}  // namespace pellmoor
