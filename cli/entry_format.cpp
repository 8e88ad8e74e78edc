#include "cli/entry_format.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "engine/fat_data_start.h"
#include "engine/file_category.h"
#include "engine/file_details.h"

namespace pellmoor::cli {

namespace {
constexpr uint64_t kFileTimeUnixEpoch = 116444736000000000ULL;
// Listed sectors are counted in 512-byte units, as images are read.
constexpr uint32_t kListedSectorBytes = 512;
}

std::string FormatFileTime(uint64_t fileTime) {
  if (fileTime == 0) return {};
  const int64_t seconds =
      static_cast<int64_t>(fileTime / 10000000ULL) - static_cast<int64_t>(kFileTimeUnixEpoch / 10000000ULL);
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm {};
  if (!gmtime_r(&t, &tm)) return {};
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

int64_t FirstDataSector(const FileEntryRecord& entry) {
  switch (entry.sourceKind) {
    case kSourceFatQuick:
    case kSourceFatDeep:
    case kSourceExfatQuick:
    case kSourceExfatDeep: {
      const auto start = FatDataStartInVolume(entry, kListedSectorBytes);
      return start ? static_cast<int64_t>(*start) : -1;
    }
    case kSourceCarving:
      return static_cast<int64_t>(entry.metaSector);
    default:
      return -1;
  }
}

bool IsKnownLive(const FileEntryRecord& entry) {
  const uint32_t kind = entry.sourceKind;
  return (kind == kSourceNtfsDeep || kind == kSourceFatDeep || kind == kSourceExfatDeep) &&
         entry.deleted == 0 && entry.isFolder == 0;
}

nlohmann::json EntryToJson(const FileEntryRecord& entry, const std::string& folderPath) {
  const std::string name(RecordName(entry));
  const int64_t firstSector = FirstDataSector(entry);
  // Packed fields are copied out: a reference to one would be misaligned.
  const uint64_t size = entry.size;
  const uint32_t contentState = entry.contentState;
  const uint32_t sourceKind = entry.sourceKind;
  const FileDetails details = FileDetailsOf(entry);
  return {
      {"name", name},
      {"path", folderPath},
      {"size", size},
      {"isFolder", entry.isFolder != 0},
      {"deleted", entry.deleted != 0 || sourceKind == kSourceNtfsQuick},
      {"contentState", contentState},
      {"damaged", contentState == kContentDamaged},
      {"sourceKind", sourceKind},
      {"category", entry.isFolder ? "folder" : CategoryFolderOf(name)},
      {"modified", FormatFileTime(entry.modified)},
      {"created", FormatFileTime(entry.created)},
      {"startSector", firstSector >= 0 ? nlohmann::json(firstSector) : nlohmann::json(nullptr)},
      {"taken", details.taken},
      {"camera", details.camera},
      {"artist", details.artist},
      {"title", details.title},
      {"documentModified", details.modified},
  };
}

}  // namespace pellmoor::cli
