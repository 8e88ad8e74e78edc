/*
 * Writes and reads a scan log's two companion files. The relation map is stored as text groups " |
 * key - [i,j,...]", and the folder table as a raw array of FolderInfoRecord. Writers overwrite
 * from offset 0 and then truncate to the new length, so a shorter rewrite leaves no tail of older
 * content. Readers are tolerant: malformed groups, unparsable indices, and positions of 0 or past
 * the log's record count are dropped, and folder names are forced to end inside their field.
 */
#include "engine/store_companion_files.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/os_error.h"

namespace pellmoor {

namespace {

// A decimal number of at most max; false for anything else.
bool ParseNumber(std::string_view text, bool allowSign, uint64_t max, uint64_t* value,
                 bool* negative) {
  *negative = false;
  // A minus sign is accepted only when allowSign is set. from_chars takes no '+' or spaces, and
  // the whole text must be consumed.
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
    // Only magnitudes 1 to 2^31 are accepted, mapped to 2^32 - v. For example, "-1" becomes
    // 4,294,967,295. "-0" is rejected.
    if (v == 0 || v > 0x80000000ULL) return false;
    v = 0x100000000ULL - v;
  }
  // Positions are 1-based, so 0 names no record.
  if (v == 0) return false;
  *index = static_cast<uint32_t>(v);
  return true;
}

}  // namespace

namespace {

// The relation file's text a piece at a time: hand is called with the text
// so far whenever it passes pieceBytes, and once with the rest; 0 goes on.
// A map of millions of records is never held as one text.
template <class Hand>
int FormatRelationsInPieces(const std::map<FolderKey, std::vector<uint32_t>>& relations,
                            std::size_t pieceBytes, Hand hand) {
  std::string text;
  char number[24];
  for (const auto& [key, children] : relations) {
    // Key 7 with children 3 and 5 is written as " | 7 - [3,5]". A key with an empty list writes "
    // | 7 - []", which ParseRelations skips.
    text += " | ";
    text.append(number, std::to_chars(number, number + sizeof(number), key).ptr);
    text += " - [";
    for (std::size_t i = 0; i < children.size(); ++i) {
      if (i) text += ',';
      text.append(number, std::to_chars(number, number + sizeof(number), children[i]).ptr);
      // A piece is checked only after a child number, so pieces may split a group anywhere. Each
      // piece except the last holds at least pieceBytes.
      if (text.size() >= pieceBytes) {
        if (int status = hand(text)) return status;
        text.clear();
      }
    }
    text += ']';
  }
  // The rest is always handed over, even when empty.
  return hand(text);
}

}  // namespace

std::string FormatRelations(const std::map<FolderKey, std::vector<uint32_t>>& relations) {
  std::string whole;
  // With SIZE_MAX as the piece size, the callback runs only once, with the whole text.
  FormatRelationsInPieces(relations, SIZE_MAX, [&whole](const std::string& piece) {
    whole += piece;
    return 0;
  });
  return whole;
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
    // A list whose "]" comes after the next group's " | " is treated as unclosed, and its group is
    // dropped.
    if (close == std::string_view::npos || (next != std::string_view::npos && next < close)) continue;
    std::vector<uint32_t> children;
    std::string_view list = all.substr(listStart, close - listStart);
    while (!list.empty()) {
      const std::size_t comma = list.find(',');
      uint32_t index = 0;
      // A bad entry drops only itself. For example, "[3,x,5]" yields 3 and 5.
      if (ParseIndex(list.substr(0, comma), &index)) children.push_back(index);
      if (comma == std::string_view::npos) break;
      list.remove_prefix(comma + 1);
    }
    pos = close + 1;
    if (children.empty()) continue;
    // Repeated keys merge, and their lists are appended in file order.
    auto& target = relations[key];
    target.insert(target.end(), children.begin(), children.end());
  }
  return relations;
}

std::vector<FolderInfoRecord> ParseFolderRecords(const uint8_t* data, std::size_t size,
                                                 uint32_t recordCount) {
  std::vector<FolderInfoRecord> folders;
  if (data == nullptr) return folders;
  // A trailing partial record is ignored.
  const std::size_t whole = size / sizeof(FolderInfoRecord);
  folders.reserve(whole);
  for (std::size_t i = 0; i < whole; ++i) {
    FolderInfoRecord folder;
    std::memcpy(&folder, data + i * sizeof(FolderInfoRecord), sizeof(folder));
    // Records pointing at position 0 or past the log are dropped.
    if (folder.recordIndex == 0 || folder.recordIndex > recordCount) continue;
    folder.name[kRecordNameBytes - 1] = 0;
    folders.push_back(folder);
  }
  return folders;
}

int WriteRelationFile(OsHandle file, const std::map<FolderKey, std::vector<uint32_t>>& relations) {
  // Pieces of 1 MiB are written at a running offset, so the whole text is never held at once.
  constexpr std::size_t kPieceBytes = 1 << 20;
  uint64_t written = 0;
  const int status = FormatRelationsInPieces(relations, kPieceBytes, [&](const std::string& piece) {
    const int result = WriteAllAt(file, written, piece.data(), piece.size());
    written += piece.size();
    return result;
  });
  if (status) return status;
  // The truncation cuts off whatever an earlier, longer file held beyond the new text.
  return TruncateFile(file, written);
}

int WriteFolderFile(OsHandle file, const std::vector<FolderInfoRecord>& folders) {
  const std::size_t bytes = folders.size() * sizeof(FolderInfoRecord);
  if (int status = WriteAllAt(file, 0, folders.data(), bytes)) return status;
  // An empty folder list truncates the file to zero bytes.
  return TruncateFile(file, bytes);
}

std::map<FolderKey, std::vector<uint32_t>> ReadRelationFile(OsHandle file, uint32_t recordCount) {
  std::string text;
  // A read failure or an empty file both give an empty map.
  if (ReadWholeFile(file, &text) != kErrorSuccess || text.empty()) return {};
  auto relations = ParseRelations(text);
  for (auto it = relations.begin(); it != relations.end();) {
    auto& children = it->second;
    // Indices past the log are dropped, and keys left with no children are removed entirely.
    std::erase_if(children, [&](uint32_t index) { return index > recordCount; });
    it = children.empty() ? relations.erase(it) : std::next(it);
  }
  return relations;
}

std::vector<FolderInfoRecord> ReadFolderFile(OsHandle file, uint32_t recordCount) {
  std::string bytes;
  if (ReadWholeFile(file, &bytes) != kErrorSuccess || bytes.empty()) return {};
  return ParseFolderRecords(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), recordCount);
}

}  // namespace pellmoor
