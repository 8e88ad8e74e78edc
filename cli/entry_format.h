#pragma once
// How found entries are shown: times and the JSON object of one entry.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cli/json_object_text.h"
#include "engine/file_entry_record.h"

namespace pellmoor::cli {

// "YYYY-MM-DD HH:MM:SS" of a FILETIME as stored (no time-zone change); empty for 0.
std::string FormatFileTime(uint64_t fileTime);
// The same into a buffer without allocating; returns its length.
inline constexpr std::size_t kFileTimeChars = 32;
std::size_t FormatFileTime(uint64_t fileTime, char (&text)[kFileTimeChars]);

// First data sector where the record tells it, else -1.
int64_t FirstDataSector(const FileEntryRecord& entry);

// A file that the deep rebuilds found still in use on its former volume: they
// keep live and deleted files alike and record which. Quick scans list only
// deleted files, and carving cannot tell.
bool IsKnownLive(const FileEntryRecord& entry);

// The entry's JSON object of `scan --json`, appended to out; object is the
// caller's scratch, reused from entry to entry.
void AppendEntryJson(const FileEntryRecord& entry, std::string_view folderPath, JsonObjectText* object,
                     std::string* out);

// The entry's line of `scan`: category, size, modified time, path and name.
void AppendEntryLine(const FileEntryRecord& entry, std::string_view folderPath, std::string* out);

}  // namespace pellmoor::cli
