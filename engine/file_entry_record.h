#pragma once
// One found file or folder: the unit of every scan log and listing. The layout
// is the scan-log file format, so it is packed and fixed.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/codepage.h"

namespace pellmoor {

enum SourceKind : uint32_t {
  kSourceNtfsQuick = 0,
  kSourceFatQuick = 1,
  kSourceNtfsDeep = 2,
  kSourceFatDeep = 3,
  kSourceCarving = 4,
  kSourceExfatQuick = 5,
  kSourceExfatDeep = 6,
};

// What a file's first bytes say about its extension. Records that are never
// checked (folders, names without an extension, data that cannot be read)
// count as agreeing: only a proven contradiction marks a file. A carved file
// whose own structure breaks before the end its format states (a JPEG marker
// walk that stops, a ZIP without its central directory) is damaged: it is
// still recovered, but nobody should take it for a good copy.
enum ContentState : uint32_t {
  kContentContradicts = 0,
  kContentAgrees = 1,
  kContentDamaged = 2,
};
inline constexpr ContentState kContentNotChecked = kContentAgrees;

inline constexpr std::size_t kRecordNameBytes = 260;

#pragma pack(push, 1)
struct FileEntryRecord {
  uint16_t driveLetter;   // volume number the area was opened with, 0 for none
  uint32_t sourceKind;    // SourceKind of the engine that wrote it
  uint32_t isFolder;
  uint32_t deleted;
  uint32_t contentState;  // ContentState
  uint32_t recordIndex;   // 1-based position in the scan log
  uint32_t entryKey;      // NTFS record number, FAT/exFAT first cluster, lost-folder number
  uint32_t clusterBytes;  // 0xFFFFFFFF where the writer has none
  uint64_t created;       // FILETIME
  uint64_t accessed;
  uint64_t modified;
  uint64_t size;
  uint64_t dataBase;
  uint64_t metaSector;
  uint64_t areaStart;
  char name[kRecordNameBytes];  // UTF-8, zero-terminated
};
#pragma pack(pop)

static_assert(sizeof(FileEntryRecord) == 346);
static_assert(offsetof(FileEntryRecord, sourceKind) == 2);
static_assert(offsetof(FileEntryRecord, isFolder) == 6);
static_assert(offsetof(FileEntryRecord, deleted) == 10);
static_assert(offsetof(FileEntryRecord, contentState) == 14);
static_assert(offsetof(FileEntryRecord, recordIndex) == 18);
static_assert(offsetof(FileEntryRecord, entryKey) == 22);
static_assert(offsetof(FileEntryRecord, clusterBytes) == 26);
static_assert(offsetof(FileEntryRecord, created) == 30);
static_assert(offsetof(FileEntryRecord, accessed) == 38);
static_assert(offsetof(FileEntryRecord, modified) == 46);
static_assert(offsetof(FileEntryRecord, size) == 54);
static_assert(offsetof(FileEntryRecord, dataBase) == 62);
static_assert(offsetof(FileEntryRecord, metaSector) == 70);
static_assert(offsetof(FileEntryRecord, areaStart) == 78);
static_assert(offsetof(FileEntryRecord, name) == 86);

// A name field as text: a field read from disk need not hold its zero, so the
// name ends at the first zero or at the field's end.
inline std::string_view NameInField(const char (&field)[kRecordNameBytes]) {
  return std::string_view(field, strnlen(field, kRecordNameBytes));
}
inline std::string_view RecordName(const FileEntryRecord& record) { return NameInField(record.name); }

// Fills a name field: at most 259 bytes cut at a character boundary, the rest zeros.
inline void SetNameField(char (&field)[kRecordNameBytes], std::string_view utf8Name) {
  const std::size_t n = Utf8PrefixLength(utf8Name, kRecordNameBytes - 1);
  std::memcpy(field, utf8Name.data(), n);
  std::memset(field + n, 0, kRecordNameBytes - n);
}

}  // namespace pellmoor
