#pragma once
// How found entries are shown: times and the JSON object of one entry.

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/file_entry_record.h"

namespace pellmoor::cli {

// "YYYY-MM-DD HH:MM:SS" of a FILETIME as stored (no time-zone change); empty for 0.
std::string FormatFileTime(uint64_t fileTime);

// First data sector where the record tells it, else -1.
int64_t FirstDataSector(const FileEntryRecord& entry);

// A file that the deep rebuilds found still in use on its former volume: they
// keep live and deleted files alike and record which. Quick scans list only
// deleted files, and carving cannot tell.
bool IsKnownLive(const FileEntryRecord& entry);

nlohmann::json EntryToJson(const FileEntryRecord& entry, const std::string& folderPath);

}  // namespace pellmoor::cli
