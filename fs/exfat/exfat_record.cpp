/*
 * Turns a parsed exFAT entry set into a zeroed scan-log record. It also works back from a record
 * to its data plan, by rereading the entry set found at the record's metaSector.
 */
#include "fs/exfat/exfat_record.h"

#include <cstring>
#include <vector>

#include "platform/codepage.h"

namespace pellmoor {

namespace {

// The File entry's sector plus room for the longest set behind it.
constexpr uint32_t kSetReadBytes = 4096;

}  // namespace

FileEntryRecord MakeExfatRecord(const ExfatEntrySet& set, const ExfatRecordPlace& place,
                                bool deleted) {
  FileEntryRecord r;
  // Zeroing first leaves every field not set below at 0, recordIndex included.
  std::memset(&r, 0, sizeof r);
  r.driveLetter = place.driveLetter;
  r.sourceKind = place.sourceKind;
  r.isFolder = set.folder ? 1 : 0;
  r.deleted = deleted ? 1 : 0;
  r.contentState = kContentNotChecked;
  r.entryKey = set.firstCluster;
  r.clusterBytes = place.clusterBytes;
  r.created = set.created;
  r.accessed = set.accessed;
  r.modified = set.modified;
  // Folders are stored with size 0 whatever their data length.
  r.size = set.folder ? 0 : set.dataLength;
  r.dataBase = place.heapOffset;
  r.metaSector = place.setSector;
  r.areaStart = place.volumeStart;
  SetNameField(r.name, Utf16ToUtf8(set.name));
  return r;
}

ExfatDataPlan ExfatPlanOfRecord(const SectorReader& reader, uint32_t sectorSize,
                                const FileEntryRecord& record) {
  ExfatDataPlan plan;
  plan.firstCluster = record.entryKey;
  plan.dataLength = record.size;
  plan.validLength = record.size;
  plan.noFatChain = true;
  // A sector size of 0 or larger than the read buffer keeps the fallback plan: one contiguous run
  // whose valid length equals the size.
  if (sectorSize == 0 || sectorSize > kSetReadBytes) return plan;
  std::vector<uint8_t> bytes(kSetReadBytes);
  uint32_t got = 0;
  // With 512-byte sectors this reads 8 sectors. Only offsets within the first sector are tried as
  // a set's start; the rest is room for the set's secondary entries.
  ReadSectors(kSetReadBytes / sectorSize, reader, bytes.data(), record.metaSector, sectorSize, &got);
  bytes.resize(uint64_t{got} * sectorSize);
  for (uint32_t offset = 0; offset < sectorSize && offset < bytes.size(); offset += kExfatEntryBytes) {
    ExfatEntrySet set;
    if (ParseExfatEntrySet(std::span<const uint8_t>(bytes).subspan(offset), &set) !=
        ExfatSetStatus::kValid)
      continue;
    // A set is used only when both its first cluster and its data length match the record.
    if (set.firstCluster != plan.firstCluster || set.dataLength != plan.dataLength) continue;
    plan.noFatChain = set.noFatChain;
    plan.validLength = set.validLength;
    break;
  }
  return plan;
}

}  // namespace pellmoor
