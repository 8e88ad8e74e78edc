#include "recovery/combined_listing.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>

#include "engine/fat_data_start.h"
#include "engine/file_category.h"
#include "engine/text_format.h"
#include "fs/ntfs/ntfs_data_start.h"

namespace pellmoor {

namespace {

constexpr uint32_t kNoClusterBytes = 0xFFFFFFFF;
// A FAT record of cluster 0 stands for the old root folder area.
constexpr uint64_t kFatRootAreaSectors = 32;

// The extension after the last "." of the record's name, lower-cased.
std::string LowerExtension(const FileEntryRecord& entry) {
  return LowerAscii(ExtensionOf(RecordName(entry)));
}

// The device sector where a FAT entry's data begins.
std::optional<uint64_t> FatDataStart(const FileEntryRecord& entry, uint32_t sectorSize) {
  if (entry.clusterBytes == 0 || entry.clusterBytes == kNoClusterBytes) return std::nullopt;
  if (entry.entryKey == 0) {
    const uint64_t base = entry.areaStart + entry.dataBase;
    return base >= kFatRootAreaSectors ? std::optional<uint64_t>(base - kFatRootAreaSectors)
                                       : std::nullopt;
  }
  const auto inVolume = FatDataStartInVolume(entry, sectorSize);
  if (!inVolume) return std::nullopt;
  return entry.areaStart + *inVolume;
}

}  // namespace

std::optional<uint64_t> DataStartSector(const FileEntryRecord& entry, const SectorReader& reader,
                                        uint32_t sectorSize) {
  if (sectorSize == 0 || entry.isFolder) return std::nullopt;
  switch (entry.sourceKind) {
    case kSourceNtfsQuick:
    case kSourceNtfsDeep:
      return NtfsDataStartSector(entry, reader, sectorSize);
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
