#include "engine/scan_result_store.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <set>
#include <string_view>

#include "engine/file_category.h"
#include "engine/scan_result_store_state.h"
#include "engine/text_format.h"
#include "platform/codepage.h"
#include "platform/os_error.h"
#include "platform/os_file.h"

namespace pellmoor {

// Listings of the store: a folder's children, the files below a folder, the
// folders above a record, and type listings of the whole log.

namespace {

constexpr std::size_t kFilterBytes = 4096;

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
  return record.contentState == kContentContradicts &&
         CategoryHolds(FileCategory::kPhoto, ExtensionOf(RecordName(record)));
}

// The folders' names from the top down, each followed by "/".
std::u16string PathText(const std::vector<FileEntryRecord>& nearestFirst) {
  std::string text;
  for (auto it = nearestFirst.rbegin(); it != nearestFirst.rend(); ++it) {
    text += RecordName(*it);
    text += '/';
  }
  return Utf8ToUtf16(text);
}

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
  // The records move into their places along the cycles of the permutation,
  // through one spare record: a second copy of a long listing would double
  // its memory.
  std::vector<FileEntryRecord>& records = *out;
  for (uint32_t start = 0; start < keys.size(); ++start) {
    if (keys[start].at == start) continue;
    const FileEntryRecord spare = records[start];
    uint32_t hole = start;
    while (keys[hole].at != start) {
      const uint32_t from = keys[hole].at;
      records[hole] = records[from];
      keys[hole].at = hole;
      hole = from;
    }
    records[hole] = spare;
    keys[hole].at = hole;
  }
}


const std::vector<uint32_t>* ScanResultStore::State::ChildrenOf(FolderKey key) const {
  if (relations.empty()) return nullptr;
  if (key == 0) return &relations.begin()->second;
  const auto it = relations.find(key);
  return it == relations.end() ? nullptr : &it->second;
}

void ScanResultStore::State::RebuildAncestorIndex() {
  if (!ancestorIndexStale) return;
  parentOf.clear();
  for (const auto& [key, children] : relations) {
    for (uint32_t index : children) parentOf.emplace_back(index, key);
  }
  std::stable_sort(parentOf.begin(), parentOf.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  pathCache.clear();
  folderOf.clear();
  for (std::size_t i = 0; i < folders.size(); ++i) {
    folderOf.emplace_back(uint32_t{folders[i].entryKey}, i);
  }
  std::stable_sort(folderOf.begin(), folderOf.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  ancestorIndexStale = false;
}

const FolderKey* ScanResultStore::State::ParentKeyOf(uint32_t index) const {
  const auto it = std::lower_bound(parentOf.begin(), parentOf.end(), index,
                                   [](const auto& p, uint32_t v) { return p.first < v; });
  return (it != parentOf.end() && it->first == index) ? &it->second : nullptr;
}

const FolderInfoRecord* ScanResultStore::State::FolderOf(uint32_t entryKey) const {
  const auto it = std::lower_bound(folderOf.begin(), folderOf.end(), entryKey,
                                   [](const auto& p, uint32_t v) { return p.first < v; });
  return (it != folderOf.end() && it->first == entryKey) ? &folders[it->second] : nullptr;
}

int ScanResultStore::State::FindFolderInLog(uint32_t entryKey, FileEntryRecord* out) {
  for (uint64_t index = 1; index <= recordCount;) {
    const uint64_t offset = (index - 1) * kStoreRecordBytes;
    if (offset >= flushedBytes) {
      if (int status = ReadRecord(static_cast<uint32_t>(index), out)) return status;
      if (out->isFolder != 0 && out->entryKey == entryKey) {
        out->recordIndex = static_cast<uint32_t>(index);
        return kErrorSuccess;
      }
      ++index;
      continue;
    }
    if (!HasLog() || !readBuffer) return kErrorInvalidHandle;
    const uint64_t block = std::min<uint64_t>(kBufferCapacity, flushedBytes - offset);
    const uint32_t records = static_cast<uint32_t>(block / kStoreRecordBytes);
    if (int status = ReadLog(offset, readBuffer.get(), records * kStoreRecordBytes)) return status;
    for (uint32_t i = 0; i < records; ++i) {
      const uint8_t* p = readBuffer.get() + i * kStoreRecordBytes;
      uint32_t isFolder, key;
      std::memcpy(&isFolder, p + offsetof(FileEntryRecord, isFolder), 4);
      std::memcpy(&key, p + offsetof(FileEntryRecord, entryKey), 4);
      if (isFolder != 0 && key == entryKey) {
        std::memcpy(out, p, kStoreRecordBytes);
        out->name[kRecordNameBytes - 1] = 0;
        out->recordIndex = static_cast<uint32_t>(index + i);
        return kErrorSuccess;
      }
    }
    index += records;
  }
  return kErrorInvalidParameter;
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
  State& s = *state_;
  if (s.relations.empty()) return kErrorSuccess;
  s.RebuildAncestorIndex();
  // A folder record appended since may answer a folder that had no name.
  if (s.pathCacheRecords != s.recordCount) {
    s.pathCache.clear();
    s.pathCacheRecords = s.recordCount;
  }
  const FolderKey* parentKey = s.ParentKeyOf(record.recordIndex);
  if (parentKey == nullptr) return kErrorSuccess;
  // The files of one folder share their path: it is worked out once per
  // folder key. Only a record that is itself one of the folders the walk met
  // (a damaged map) walks on its own.
  auto cached = s.pathCache.find(*parentKey);
  if (cached == s.pathCache.end()) {
    State::FolderPath fresh;
    std::vector<FileEntryRecord> ancestors;
    s.WalkAncestors(*parentKey, 0, &ancestors, &fresh.met);
    fresh.text = PathText(ancestors);
    cached = s.pathCache.emplace(*parentKey, std::move(fresh)).first;
  }
  std::u16string own;
  const std::u16string* wide = &cached->second.text;
  const std::vector<uint32_t>& met = cached->second.met;
  // (Position 0 is no record's: a folder named there is damage, walked anew too.)
  const uint32_t ownIndex = record.recordIndex;  // copied: the record's fields are packed
  if (std::find(met.begin(), met.end(), ownIndex) != met.end() ||
      std::find(met.begin(), met.end(), 0u) != met.end()) {
    std::vector<FileEntryRecord> ancestors;
    s.WalkAncestors(*parentKey, record.recordIndex, &ancestors, nullptr);
    own = PathText(ancestors);
    wide = &own;
  }
  if (wide->size() + 1 > static_cast<std::size_t>(pathChars)) return kErrorInsufficientBuffer;
  std::copy(wide->begin(), wide->end(), path);
  path[wide->size()] = 0;
  return kErrorSuccess;
}

int ScanResultStore::CollectAncestors(const FileEntryRecord& record,
                                      std::vector<FileEntryRecord>* out) {
  State& s = *state_;
  if (s.relations.empty()) return kErrorSuccess;
  s.RebuildAncestorIndex();
  const FolderKey* parentKey = s.ParentKeyOf(record.recordIndex);
  if (parentKey == nullptr) return kErrorSuccess;
  return s.WalkAncestors(*parentKey, record.recordIndex, out, nullptr);
}

int ScanResultStore::State::WalkAncestors(FolderKey parentKey, uint32_t start,
                                          std::vector<FileEntryRecord>* out,
                                          std::vector<uint32_t>* met) {
  const FolderKey rootKey = relations.begin()->first;
  uint32_t current = start;
  // Folders already on the path: a damaged map that loops ends here.
  std::set<uint32_t> onPath{current};
  const FolderKey* key = &parentKey;
  while (true) {
    if (key == nullptr || *key == rootKey) return kErrorSuccess;
    const uint32_t parentEntry = static_cast<uint32_t>(*key);
    FileEntryRecord parent;
    if (const FolderInfoRecord* folder = FolderOf(parentEntry)) {
      std::memset(&parent, 0, sizeof(parent));
      parent.isFolder = 1;
      parent.entryKey = folder->entryKey;
      parent.recordIndex = folder->recordIndex;
      SetNameField(parent.name, NameInField(folder->name));
    } else if (int status = FindFolderInLog(parentEntry, &parent)) {
      return status;  // kErrorInvalidParameter when no folder has that key
    }
    if (met) met->push_back(uint32_t{parent.recordIndex});
    if (parent.recordIndex == current) return kErrorSuccess;  // a folder that is its own parent
    if (!onPath.insert(uint32_t{parent.recordIndex}).second) return kErrorInvalidParameter;
    out->push_back(parent);
    current = parent.recordIndex;
    key = ParentKeyOf(current);
  }
}

int ScanResultStore::ListByExtension(const std::u16string& filter, std::vector<FileEntryRecord>* out) {
  State& s = *state_;
  std::string wanted = Utf16ToUtf8(filter);
  wanted.resize(Utf8PrefixLength(wanted, kFilterBytes - 1));
  wanted = LowerAscii(wanted);
  Flush();
  uint64_t logBytes = 0;
  if (!s.HasLog() || !s.readBuffer || s.LogBytes(&logBytes) != kErrorSuccess) return 0;
  const bool other = wanted.find(".other") != std::string::npos && logBytes <= kOtherListingLimit;
  const uint64_t wholeBytes = logBytes - logBytes % kStoreRecordBytes;
  // Room for every record at once: a listing that grows by doubling holds up
  // to three times its records while it moves; pages never written cost nothing.
  out->reserve(out->size() + static_cast<std::size_t>(wholeBytes / kStoreRecordBytes));

  int result = 1;
  for (uint64_t offset = 0; offset < wholeBytes;) {
    const uint64_t block = std::min<uint64_t>(kBufferCapacity, wholeBytes - offset);
    if (s.ReadLog(offset, s.readBuffer.get(), block) != kErrorSuccess) {
      result = 0;
      break;
    }
    for (uint64_t at = 0; at < block; at += kStoreRecordBytes) {
      FileEntryRecord record;
      std::memcpy(&record, s.readBuffer.get() + at, kStoreRecordBytes);
      if (record.isFolder != 0) continue;
      record.name[kRecordNameBytes - 1] = 0;
      if (IsHiddenPicture(record)) continue;
      const std::string extension = LowerAscii(ExtensionOf(RecordName(record)));
      const bool matches = extension.empty()
                               ? other
                               : FilterHolds(wanted, extension) ||
                                     (other && !FilterHolds(s.knownTypes, extension));
      if (!matches) continue;
      record.recordIndex = static_cast<uint32_t>((offset + at) / kStoreRecordBytes + 1);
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

}  // namespace pellmoor
