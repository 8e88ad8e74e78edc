#pragma once
// The two companion files of a scan log: "<log>_Relation", the text form of
// the folder relation map (folder key -> record positions of its children),
// and "<log>_DirInfo", the named folders as fixed 268-byte records. Both are
// rewritten whole when the map changed and never trusted when read back.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/file_entry_record.h"
#include "platform/os_file.h"

namespace pellmoor {

// Low 32 bits: the folder's entryKey; high 32 bits: its depth (0 = root).
using FolderKey = uint64_t;
inline constexpr FolderKey MakeFolderKey(uint32_t entryKey, uint32_t depth) {
  return (static_cast<uint64_t>(depth) << 32) | entryKey;
}

#pragma pack(push, 1)
struct FolderInfoRecord {
  uint32_t entryKey;
  uint32_t recordIndex;
  char name[kRecordNameBytes];
};
#pragma pack(pop)
static_assert(sizeof(FolderInfoRecord) == 268);

// The relation file's text form, exposed for tests and fuzzing: parsing never
// trusts the text (malformed numbers and missing brackets are skipped).
std::string FormatRelations(const std::map<FolderKey, std::vector<uint32_t>>& relations);
std::map<FolderKey, std::vector<uint32_t>> ParseRelations(const std::string& text);

// The folder file's records, exposed for fuzzing: whole 268-byte records whose
// recordIndex lies within a log of recordCount records; names end inside their field.
std::vector<FolderInfoRecord> ParseFolderRecords(const uint8_t* data, std::size_t size,
                                                 uint32_t recordCount);

// Rewrite a companion file from offset 0 and cut what a longer earlier
// content left behind, so it is never read back.
int WriteRelationFile(OsHandle file, const std::map<FolderKey, std::vector<uint32_t>>& relations);
int WriteFolderFile(OsHandle file, const std::vector<FolderInfoRecord>& folders);

// What a saved scan left, for a log of recordCount whole records: positions
// past the log are dropped; an unreadable file reads as empty.
std::map<FolderKey, std::vector<uint32_t>> ReadRelationFile(OsHandle file, uint32_t recordCount);
std::vector<FolderInfoRecord> ReadFolderFile(OsHandle file, uint32_t recordCount);

}  // namespace pellmoor
