#pragma once
// One listing made of the results of several engines: the carved files that
// only repeat a file the file systems already list are left out, and the
// whole is sorted as every listing is.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "engine/file_entry_record.h"
#include "storage/sector_reader.h"

namespace pellmoor {

// The absolute sector where a file-system record's data begins, when it can
// be told: NTFS records through the first data run of the file record at
// their metaSector, FAT records from their first cluster. Carved records and
// resident NTFS data give nothing.
std::optional<uint64_t> DataStartSector(const FileEntryRecord& entry, const SectorReader& reader,
                                        uint32_t sectorSize);

// Removes from listed the files a rebuild found again that a file system's
// own listing (sourceKind quick) already holds: same data start and size, or
// for data that lives in the record, the same record. The file system's entry
// is kept; it knows more (its folder, its allocation).
void DropRebuiltCopiesOfListedFiles(
    const std::function<std::optional<uint64_t>(const FileEntryRecord&)>& startOf,
    std::vector<FileEntryRecord>* listed);

// Appends the carved records to listed unless a listed record's data starts
// at the same sector with the same extension (or is a camera thumbnail "thm"
// where a "jpg" was carved). startOf gives a listed record's data start. A
// rebuilt record of the same start and extension takes the carved verdict
// (TakeCarvedVerdict).
// onReplaced, where given, hears of each rebuilt record a carved one replaced
// (before it was replaced), so its folder can still be named.
void AppendNewCarvedFiles(
    const std::vector<FileEntryRecord>& carved,
    const std::function<std::optional<uint64_t>(const FileEntryRecord&)>& startOf,
    std::vector<FileEntryRecord>* listed,
    const std::function<void(const FileEntryRecord& rebuilt)>& onReplaced = {});

// A rebuilt folder's file is read from its first cluster in one stretch. For
// a carved record of the same extension at the same start: where
// the carver found the same file in two pieces, the carved record (with the
// rebuilt name, times and deletion) takes its place; where the carved
// structure broke before the rebuilt size, the stretch holds other data and
// the rebuilt record is marked damaged. Other records are left as they are.
void TakeCarvedVerdict(const FileEntryRecord& carved, FileEntryRecord* rebuilt);
bool IsRebuiltRecord(const FileEntryRecord& entry);

}  // namespace pellmoor
