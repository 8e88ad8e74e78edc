#include "engine/scan_result_store.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <set>
#include <string_view>

#include "engine/entry_folder_path.h"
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
bool IsHiddenPicture(uint32_t contentState, std::string_view name) {
  return contentState == kContentContradicts && CategoryHolds(FileCategory::kPhoto, ExtensionOf(name));
}
bool IsHiddenPicture(const FileEntryRecord& record) { return IsHiddenPicture(record.contentState, RecordName(record)); }

// The folders' names from the top down, each followed by "/".
std::string PathText(const std::vector<FileEntryRecord>& nearestFirst) {
  std::string text;
  for (auto it = nearestFirst.rbegin(); it != nearestFirst.rend(); ++it) {
    text += RecordName(*it);
    text += '/';
  }
  return text;
}

// A path as listings show it: through UTF-16 as every front end reads it
// (a name that is no valid UTF-8 shows U+FFFD), with "/" for "\\", and none
// at all when it is longer than a front end takes. wideChars is set.
std::string ShownPath(std::string_view text, std::size_t* wideChars) {
  std::u16string wide = Utf8ToUtf16(text);
  *wideChars = wide.size();
  if (wide.size() + 1 > static_cast<std::size_t>(kEntryPathChars)) return {};
  for (char16_t& c : wide)
    if (c == u'\\') c = u'/';
  return Utf16ToUtf8(wide);
}

// Whether a record's fields put it before another's in a listing: the
// SortListing order for files (folders are not in type listings).
bool NameBefore(std::string_view a, std::string_view b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char p, char q) {
    return static_cast<unsigned char>(LowerAscii(p)) < static_cast<unsigned char>(LowerAscii(q));
  });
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
    return NameBefore(a.name, b.name);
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
  parentKeys.clear();
  parentPlaceOf.assign(static_cast<std::size_t>(recordCount) + 1, kNoParent);
  parentPlacePastLog.clear();
  for (const auto& [key, children] : relations) {
    const uint32_t place = static_cast<uint32_t>(parentKeys.size());
    parentKeys.push_back(key);
    for (uint32_t index : children) {
      uint32_t& parent = index < parentPlaceOf.size() ? parentPlaceOf[index]
                                                      : parentPlacePastLog.try_emplace(index, kNoParent).first->second;
      if (parent == kNoParent) parent = place;
    }
  }
  ClearPathCache();
  folderOf.clear();
  for (std::size_t i = 0; i < folders.size(); ++i) {
    folderOf.emplace_back(uint32_t{folders[i].entryKey}, i);
  }
  std::stable_sort(folderOf.begin(), folderOf.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  ancestorIndexStale = false;
}

const FolderKey* ScanResultStore::State::ParentKeyOf(uint32_t index) const {
  uint32_t place = kNoParent;
  if (index < parentPlaceOf.size()) {
    place = parentPlaceOf[index];
  } else if (const auto it = parentPlacePastLog.find(index); it != parentPlacePastLog.end()) {
    place = it->second;
  }
  return place == kNoParent ? nullptr : &parentKeys[place];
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

ScanResultStore::State::RecordPath ScanResultStore::State::PathOf(const FileEntryRecord& record,
                                                                    std::string* own) {
  if (relations.empty()) return {};
  RebuildAncestorIndex();
  // A folder record appended since may answer a folder that had no name.
  if (pathCacheRecords != recordCount) {
    ClearPathCache();
    pathCacheRecords = recordCount;
  }
  const FolderKey* parentKey = ParentKeyOf(record.recordIndex);
  if (parentKey == nullptr) return {};
  // The files of one folder share their path: it is worked out once per
  // folder key. Only a record that is itself one of the folders the walk met
  // (a damaged map) walks on its own.
  auto cached = pathCache.find(*parentKey);
  if (cached == pathCache.end()) {
    std::vector<FileEntryRecord> ancestors;
    std::vector<uint32_t> met;
    WalkAncestors(*parentKey, 0, &ancestors, &met);
    const std::string text = PathText(ancestors);
    FolderPath fresh;
    const std::string shown = ShownPath(text, &fresh.wideChars);
    fresh.textAt = pathArena.size();
    fresh.textBytes = text.size();
    pathArena += text;
    fresh.shownAt = fresh.textAt;
    fresh.shownBytes = shown.size();
    if (shown != text) {
      fresh.shownAt = pathArena.size();
      pathArena += shown;
    }
    fresh.metAt = metArena.size();
    fresh.metCount = met.size();
    metArena.insert(metArena.end(), met.begin(), met.end());
    cached = pathCache.emplace(*parentKey, fresh).first;
  }
  const FolderPath& folder = cached->second;
  const auto metBegin = metArena.begin() + static_cast<std::ptrdiff_t>(folder.metAt);
  const auto metEnd = metBegin + static_cast<std::ptrdiff_t>(folder.metCount);
  // (Position 0 is no record's: a folder named there is damage, walked anew too.)
  const uint32_t ownIndex = record.recordIndex;  // copied: the record's fields are packed
  if (std::find(metBegin, metEnd, ownIndex) != metEnd || std::find(metBegin, metEnd, 0u) != metEnd) {
    std::vector<FileEntryRecord> ancestors;
    WalkAncestors(*parentKey, record.recordIndex, &ancestors, nullptr);
    *own = PathText(ancestors);
    RecordPath path;
    const std::size_t textBytes = own->size();
    *own += ShownPath(*own, &path.wideChars);
    path.text = std::string_view(*own).substr(0, textBytes);
    path.shown = std::string_view(*own).substr(textBytes);
    return path;
  }
  const std::string_view arena = pathArena;
  return {arena.substr(folder.textAt, folder.textBytes), arena.substr(folder.shownAt, folder.shownBytes),
          folder.wideChars};
}

int ScanResultStore::EntryPath(const FileEntryRecord& record, char16_t* path, int pathChars) {
  if (path == nullptr || pathChars <= 0) return kErrorInvalidParameter;
  path[0] = 0;
  std::string own;
  const State::RecordPath found = state_->PathOf(record, &own);
  if (found.wideChars + 1 > static_cast<std::size_t>(pathChars)) return kErrorInsufficientBuffer;
  const std::u16string wide = Utf8ToUtf16(found.text);
  std::copy(wide.begin(), wide.end(), path);
  path[wide.size()] = 0;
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

int ScanResultStore::State::MatchTypeListing(const std::u16string& filter, const TypeMatch& match) {
  std::string wanted = Utf16ToUtf8(filter);
  wanted.resize(Utf8PrefixLength(wanted, kFilterBytes - 1));
  wanted = LowerAscii(wanted);
  uint64_t logBytes = 0;
  if (!HasLog() || !readBuffer || LogBytes(&logBytes) != kErrorSuccess) return kListLogUnreadable;
  const bool other = wanted.find(".other") != std::string::npos && logBytes <= kOtherListingLimit;
  const uint64_t wholeBytes = logBytes - logBytes % kStoreRecordBytes;
  for (uint64_t offset = 0; offset < wholeBytes;) {
    const uint64_t block = std::min<uint64_t>(kBufferCapacity, wholeBytes - offset);
    if (ReadLog(offset, readBuffer.get(), block) != kErrorSuccess) return kListLogUnreadable;
    for (uint64_t at = 0; at < block; at += kStoreRecordBytes) {
      const uint8_t* p = readBuffer.get() + at;
      uint32_t isFolder, contentState;
      std::memcpy(&isFolder, p + offsetof(FileEntryRecord, isFolder), sizeof isFolder);
      if (isFolder != 0) continue;
      std::memcpy(&contentState, p + offsetof(FileEntryRecord, contentState), sizeof contentState);
      const char* field = reinterpret_cast<const char*>(p + offsetof(FileEntryRecord, name));
      const std::string_view name(field, strnlen(field, kRecordNameBytes - 1));
      if (IsHiddenPicture(contentState, name)) continue;
      const std::string extension = LowerAscii(ExtensionOf(name));
      const bool matches = extension.empty()
                               ? other
                               : FilterHolds(wanted, extension) ||
                                     (other && !FilterHolds(knownTypes, extension));
      if (matches) match(p, static_cast<uint32_t>((offset + at) / kStoreRecordBytes + 1), name);
    }
    offset += block;
    if (listCallback) {
      const int percent = static_cast<int>(offset * 100 / logBytes);
      if (int answer = listCallback(listContext, percent, 0)) return answer;
    }
  }
  return kListReadToEnd;
}

int ScanResultStore::State::WalkTypeListing(const std::u16string& filter,
                                            const std::function<int(const FileEntryRecord&)>& take) {
  // The order needs only each listed record's position and name: the names
  // share one arena, and the records are read again in that order.
  // Twelve bytes an entry, its name's place split so that nothing pads it.
  struct Listed {
    uint32_t recordIndex;
    uint16_t nameBytes;
    uint16_t nameAtHigh;
    uint32_t nameAtLow;
    std::string_view NameIn(const std::string& names) const {
      return std::string_view(names).substr((uint64_t{nameAtHigh} << 32) | nameAtLow, nameBytes);
    }
  };
  static_assert(sizeof(Listed) == 12);
  std::vector<Listed> listed;
  std::string names;
  // Room for every record and a short name each: pages never written cost
  // nothing, and a listing that grew by doubling would hold up to three
  // times its size while it moves.
  const std::size_t records = recordCount;
  listed.reserve(records);
  names.reserve(records * 16);
  const int result = MatchTypeListing(filter, [&](const uint8_t*, uint32_t recordIndex, std::string_view name) {
    const uint64_t nameAt = names.size();
    listed.push_back({recordIndex, static_cast<uint16_t>(name.size()), static_cast<uint16_t>(nameAt >> 32),
                      static_cast<uint32_t>(nameAt)});
    for (const char c : name) names.push_back(LowerAscii(c));  // compared without case
  });
  if (result == kListLogUnreadable) return result;
  // The SortListing order; the log's order among equal names.
  // (Byte order of the lower-cased names is NameBefore's order.)
  std::sort(listed.begin(), listed.end(), [&names](const Listed& a, const Listed& b) {
    const int order = a.NameIn(names).compare(b.NameIn(names));
    return order != 0 ? order < 0 : a.recordIndex < b.recordIndex;
  });
  names = std::string();

  // The records come back a batch at a time, each batch read in log order.
  std::vector<FileEntryRecord> batch(std::min<std::size_t>(kListingBatchRecords, listed.size()));
  std::vector<std::pair<uint32_t, uint32_t>> inLogOrder;  // position, place in the batch
  for (std::size_t first = 0; first < listed.size(); first += batch.size()) {
    const std::size_t count = std::min(batch.size(), listed.size() - first);
    inLogOrder.clear();
    for (std::size_t i = 0; i < count; ++i)
      inLogOrder.emplace_back(listed[first + i].recordIndex, static_cast<uint32_t>(i));
    std::sort(inLogOrder.begin(), inLogOrder.end());
    if (ReadRecordsInto(inLogOrder, batch.data()) != kErrorSuccess) return kListLogUnreadable;
    for (std::size_t i = 0; i < count; ++i) {
      FileEntryRecord& record = batch[i];
      record.name[kRecordNameBytes - 1] = 0;
      record.recordIndex = listed[first + i].recordIndex;
      if (int answer = take(record)) return answer;
    }
  }
  return result;
}

int ScanResultStore::State::ReadRecordsInto(const std::vector<std::pair<uint32_t, uint32_t>>& inLogOrder,
                                            FileEntryRecord* batch) {
  // Records close together are read in one block, the others one by one.
  constexpr std::size_t kWorthABlock = 4;
  for (std::size_t i = 0; i < inLogOrder.size();) {
    const uint64_t start = OffsetOf(inLogOrder[i].first);
    std::size_t end = i + 1;
    while (end < inLogOrder.size() && OffsetOf(inLogOrder[end].first) + kStoreRecordBytes - start <= kBufferCapacity)
      ++end;
    if (end - i < kWorthABlock) {
      if (int status = ReadLog(start, &batch[inLogOrder[i].second], kStoreRecordBytes)) return status;
      ++i;
      continue;
    }
    const uint64_t bytes = OffsetOf(inLogOrder[end - 1].first) + kStoreRecordBytes - start;
    if (int status = ReadLog(start, readBuffer.get(), bytes)) return status;
    for (; i < end; ++i)
      std::memcpy(&batch[inLogOrder[i].second], readBuffer.get() + (OffsetOf(inLogOrder[i].first) - start),
                  kStoreRecordBytes);
  }
  return kErrorSuccess;
}

int ScanResultStore::ListByExtension(const std::u16string& filter, std::vector<FileEntryRecord>* out) {
  Flush();
  State& s = *state_;
  // Room for every record at once: a listing that grows by doubling holds up
  // to three times its records while it moves; pages never written cost nothing.
  out->reserve(out->size() + s.recordCount);
  const int result = s.MatchTypeListing(filter, [out](const uint8_t* raw, uint32_t recordIndex, std::string_view) {
    FileEntryRecord& record = out->emplace_back();
    std::memcpy(&record, raw, kStoreRecordBytes);
    record.name[kRecordNameBytes - 1] = 0;
    record.recordIndex = recordIndex;
  });
  SortListing(out);
  return result;
}

int ScanResultStore::VisitByExtension(const std::u16string& filter, ListedEntryVisitor& visitor) {
  Flush();
  State& s = *state_;
  std::string own;
  return s.WalkTypeListing(filter, [&s, &own, &visitor](const FileEntryRecord& record) {
    return visitor.Visit(record, s.PathOf(record, &own).shown);
  });
}

void ScanResultStore::SetListCallback(ListProgressCallback callback, void* context) {
  state_->listCallback = callback;
  state_->listContext = context;
}

}  // namespace pellmoor
