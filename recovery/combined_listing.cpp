#include "recovery/combined_listing.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "carving/carved_runs.h"
#include "engine/fat_data_start.h"
#include "engine/file_details.h"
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

// Formats that are ZIP archives inside: the carver finds them as "zip", so a
// carved .zip at the start of a listed .odt is that document found again.
bool IsZipPackage(const std::string& extension) {
  static const std::unordered_set<std::string> kPackages = {
      "docx", "docm", "dotx", "dotm", "xlsx", "xlsm", "xltx", "xltm", "pptx", "pptm", "potx",
      "potm", "ppsx", "ppsm", "odt",  "ods",  "odp",  "odg",  "odc",  "ott",  "ots",  "otp",
      "jar",  "apk",  "epub", "xpi",  "kmz",  "cbz",  "vsdx", "xps",  "oxps", "3mf"};
  return kPackages.count(extension) != 0;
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
    case kSourceExfatQuick:
    case kSourceExfatDeep: {
      // exFAT has no root folder area: an empty file has no data start.
      const auto inVolume = FatDataStartInVolume(entry, sectorSize);
      return inVolume ? std::optional<uint64_t>(entry.areaStart + *inVolume) : std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

void DropRebuiltCopiesOfListedFiles(
    const std::function<std::optional<uint64_t>(const FileEntryRecord&)>& startOf,
    std::vector<FileEntryRecord>* listed) {
  auto isQuick = [](uint32_t kind) {
    return kind == kSourceFatQuick || kind == kSourceNtfsQuick || kind == kSourceExfatQuick;
  };
  auto isRebuilt = [](uint32_t kind) {
    return kind == kSourceFatDeep || kind == kSourceNtfsDeep || kind == kSourceExfatDeep;
  };
  // Where the data starts, or the record itself when the data has no sector
  // of its own; with the size.
  struct Place {
    bool inRecord;
    uint64_t sector;
    uint64_t size;
    bool operator==(const Place&) const = default;
  };
  struct PlaceHash {
    std::size_t operator()(const Place& p) const {
      return std::hash<uint64_t>()(p.sector * 31 + p.size) ^ (p.inRecord ? 1 : 0);
    }
  };
  auto placeOf = [&](const FileEntryRecord& entry) -> std::optional<Place> {
    if (entry.isFolder) return std::nullopt;
    const uint64_t size = entry.size;  // packed fields: copied, never bound by reference
    if (const auto start = startOf(entry)) return Place{false, *start, size};
    if (entry.sourceKind == kSourceNtfsQuick || entry.sourceKind == kSourceNtfsDeep)
      return Place{true, uint64_t{entry.metaSector}, size};
    return std::nullopt;
  };
  std::unordered_set<Place, PlaceHash> listedPlaces;
  bool anyRebuilt = false;
  for (const FileEntryRecord& entry : *listed) {
    if (isRebuilt(entry.sourceKind)) anyRebuilt = true;
    if (!isQuick(entry.sourceKind)) continue;
    if (const auto place = placeOf(entry)) listedPlaces.insert(*place);
  }
  if (!anyRebuilt || listedPlaces.empty()) return;
  std::erase_if(*listed, [&](const FileEntryRecord& entry) {
    if (!isRebuilt(entry.sourceKind)) return false;
    const auto place = placeOf(entry);
    return place && listedPlaces.count(*place) != 0;
  });
}

void AppendNewCarvedFiles(
    const std::vector<FileEntryRecord>& carved,
    const std::function<std::optional<uint64_t>(const FileEntryRecord&)>& startOf,
    std::vector<FileEntryRecord>* listed,
    const std::function<void(const FileEntryRecord& rebuilt)>& onReplaced) {
  if (carved.empty()) return;
  // A later record with the same start replaces an earlier one.
  std::unordered_map<uint64_t, std::size_t> listedAt;
  for (std::size_t i = 0; i < listed->size(); ++i) {
    if (const auto start = startOf((*listed)[i])) listedAt[*start] = i;
  }
  for (const FileEntryRecord& file : carved) {
    const uint64_t start = file.metaSector;  // packed field: copied, never bound by reference
    const auto it = listedAt.find(start);
    if (it != listedAt.end()) {
      FileEntryRecord& same = (*listed)[it->second];
      const std::string listedExtension = LowerExtension(same);
      const std::string extension = LowerExtension(file);
      if (listedExtension == extension || (listedExtension == "thm" && extension == "jpg") ||
          (extension == "zip" && IsZipPackage(listedExtension))) {
        const FileEntryRecord before = same;
        TakeCarvedVerdict(file, &same);
        if (onReplaced && same.sourceKind != before.sourceKind) onReplaced(before);
        continue;
      }
    }
    listed->push_back(file);
  }
}

bool IsRebuiltRecord(const FileEntryRecord& entry) {
  return entry.sourceKind == kSourceFatDeep || entry.sourceKind == kSourceNtfsDeep ||
         entry.sourceKind == kSourceExfatDeep;
}

void TakeCarvedVerdict(const FileEntryRecord& carved, FileEntryRecord* rebuilt) {
  if (!IsRebuiltRecord(*rebuilt) || carved.sourceKind != kSourceCarving || rebuilt->isFolder) return;
  if (LowerExtension(carved) != LowerExtension(*rebuilt)) return;
  const CarvedRuns runs = CarvedRunsOf(carved);
  const uint64_t rebuiltSize = rebuilt->size;
  const uint64_t carvedSize = carved.size;
  if (runs.TwoPieces()) {
    // The rebuild reads the file in one stretch; the carver found where it
    // goes on. Its copy, under the rebuilt name and times, replaces it.
    FileEntryRecord found = carved;
    SetNameField(found.name, RecordName(*rebuilt));
    StoreFileDetails(&found, FileDetailsOf(carved));
    found.created = rebuilt->created;
    found.accessed = rebuilt->accessed;
    found.modified = rebuilt->modified;
    found.deleted = rebuilt->deleted;
    *rebuilt = found;
    return;
  }
  // One stretch of the rebuilt size runs past where the carved structure broke.
  if (carved.contentState == kContentDamaged && rebuiltSize > carvedSize)
    rebuilt->contentState = kContentDamaged;
}

}  // namespace pellmoor
