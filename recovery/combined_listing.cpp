#include "recovery/combined_listing.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>

#include "engine/file_category.h"
#include "engine/text_format.h"
#include "fs/ntfs/ntfs_record.h"
#include "recovery/sector_dispatcher.h"

namespace pellmoor {

namespace {

constexpr uint32_t kNoClusterBytes = 0xFFFFFFFF;
// A FAT record of cluster 0 stands for the old root folder area.
constexpr uint64_t kFatRootAreaSectors = 32;
constexpr uint32_t kFixupStride = 512;

// The extension after the last "." of the record's name, lower-cased.
std::string LowerExtension(const FileEntryRecord& entry) {
  return LowerAscii(ExtensionOf(RecordName(entry)));
}

std::optional<uint64_t> NtfsDataStart(const FileEntryRecord& entry, const SectorReader& reader,
                                      uint32_t sectorSize) {
  if (entry.clusterBytes == 0 || entry.clusterBytes == kNoClusterBytes ||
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
    if (!attribute.nonResident || !NonResidentRuns(attribute, &runs) || runs.empty() ||
        runs[0].sparse || runs[0].delta <= 0)
      return std::nullopt;
    const uint64_t offset = static_cast<uint64_t>(runs[0].delta) * (entry.clusterBytes / sectorSize);
    return entry.areaStart + offset;
  }
  return std::nullopt;
}

std::optional<uint64_t> FatDataStart(const FileEntryRecord& entry, uint32_t sectorSize) {
  if (entry.clusterBytes == 0 || entry.clusterBytes == kNoClusterBytes) return std::nullopt;
  const uint64_t base = entry.areaStart + entry.dataBase;
  if (entry.entryKey == 0)
    return base >= kFatRootAreaSectors ? std::optional<uint64_t>(base - kFatRootAreaSectors)
                                       : std::nullopt;
  if (entry.entryKey < 2) return std::nullopt;
  return base + uint64_t{entry.entryKey - 2} * (entry.clusterBytes / sectorSize);
}

}  // namespace

std::optional<uint64_t> DataStartSector(const FileEntryRecord& entry, const SectorReader& reader,
                                        uint32_t sectorSize) {
  if (sectorSize == 0 || entry.isFolder) return std::nullopt;
  switch (entry.sourceKind) {
    case kSourceNtfsQuick:
    case kSourceNtfsDeep:
      return NtfsDataStart(entry, reader, sectorSize);
    case kSourceFatQuick:
    case kSourceFatDeep:
      return FatDataStart(entry, sectorSize);
    default:
      return std::nullopt;
  }
}

void AppendNewCarvedFiles(
    const std::vector<FileEntryRecord>& carved,
    const std::function<std::optional<uint64_t>(const FileEntryRecord&)>& startOf,
    std::vector<FileEntryRecord>* listed) {
  if (carved.empty()) return;
  // A later record with the same start replaces an earlier one's extension.
  std::unordered_map<uint64_t, std::string> extensionAt;
  for (const FileEntryRecord& entry : *listed) {
    if (const auto start = startOf(entry)) extensionAt[*start] = LowerExtension(entry);
  }
  for (const FileEntryRecord& file : carved) {
    const uint64_t start = file.metaSector;  // packed field: copied, never bound by reference
    const auto it = extensionAt.find(start);
    if (it != extensionAt.end()) {
      const std::string extension = LowerExtension(file);
      if (it->second == extension || (it->second == "thm" && extension == "jpg")) continue;
    }
    listed->push_back(file);
  }
}

}  // namespace pellmoor
