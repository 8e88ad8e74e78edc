/*
 * Finds the absolute sector where an entry's data starts by reading its file record again at
 * metaSector. The record size comes from the sector size, and the fix-up is undone in 512-byte
 * strides. Only the first unnamed data attribute counts. Any failed step gives nothing.
 */
#include "fs/ntfs/ntfs_data_start.h"

#include <algorithm>
#include <vector>

#include "fs/ntfs/ntfs_record.h"

namespace pellmoor {

namespace {

constexpr uint32_t kNoClusterBytes = 0xFFFFFFFF;
constexpr uint32_t kFixupStride = 512;

}  // namespace

std::optional<uint64_t> NtfsDataStartSector(const FileEntryRecord& entry, const SectorReader& reader,
                                            uint32_t sectorSize) {
  // Lost folders carry an all-ones cluster size. A cluster that is not a whole number of sectors
  // cannot be mapped to sectors either.
  if (sectorSize == 0 || entry.clusterBytes == 0 || entry.clusterBytes == kNoClusterBytes ||
      entry.clusterBytes % sectorSize)
    return std::nullopt;
  const uint32_t recordBytes = ExpectedFileRecordBytes(sectorSize);
  std::vector<uint8_t> record(recordBytes);
  uint32_t got = 0;
  if (ReadSectors(recordBytes / sectorSize, reader, record.data(), entry.metaSector, sectorSize,
                  &got) != 0)
    return std::nullopt;
  if (!HasFileSignature(record.data(), record.size()) ||
      !ApplyFixup(record.data(), record.size(), static_cast<int>(recordBytes / kFixupStride),
                  static_cast<int>(kFixupStride)))
    return std::nullopt;
  RecordHeader header;
  if (!ReadRecordHeader(record.data(), record.size(), &header)) return std::nullopt;
  AttributeWalker walker(record.data(), std::min<std::size_t>(header.bytesInUse, record.size()));
  AttributeView attribute;
  while (walker.Next(&attribute)) {
    if (attribute.type != kAttrData || attribute.nameLength != 0) continue;
    std::vector<DataRun> runs;
    // The first unnamed data attribute decides: resident, sparse-first or runless data ends the
    // search without trying later attributes.
    if (!attribute.nonResident || !NonResidentRuns(attribute, &runs) || runs.empty() ||
        runs[0].sparse || runs[0].delta <= 0)
      return std::nullopt;
    // Worked example: delta 100, 4096-byte clusters and 512-byte sectors give 800 sectors past
    // areaStart.
    const uint64_t offset = static_cast<uint64_t>(runs[0].delta) * (entry.clusterBytes / sectorSize);
    return entry.areaStart + offset;
  }
  return std::nullopt;
}

}  // namespace pellmoor
