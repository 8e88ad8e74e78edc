#include <cstdio>

#include <nlohmann/json.hpp>

#include "engine/file_category.h"
#include "cli/commands.h"
#include "cli/entry_format.h"
#include "cli/scan_session.h"

namespace pellmoor::cli {

int RunScanCommand(const SourceOptions& source, const ScanOptions& options) {
  ScanSession session;
  std::string error;
  std::vector<FileEntryRecord> files;
  if (RunScanSession(source, {options.deep, options.restart}, &session, &error) != 0 ||
      ListFoundFiles(session, options.types, &files, &error) != 0) {
    std::fprintf(stderr, "pellmoor: %s\n", error.c_str());
    return 1;
  }
  if (options.json) {
    // One object at a time: a deep scan can list millions of files.
    std::fputs("[", stdout);
    for (std::size_t i = 0; i < files.size(); ++i) {
      const auto object = EntryToJson(files[i], EntryFolderText(*session.engine, files[i]));
      std::printf("%s\n %s", i ? "," : "", object.dump().c_str());
    }
    std::fputs(files.empty() ? "]\n" : "\n]\n", stdout);
  } else {
    for (const auto& entry : files) {
      std::printf("%-8s %12llu  %-19s  %s%s%s\n", CategoryFolderOf(RecordName(entry)),
                  static_cast<unsigned long long>(entry.size), FormatFileTime(entry.modified).c_str(),
                  EntryFolderText(*session.engine, entry).c_str(), std::string(RecordName(entry)).c_str(),
                  IsKnownLive(entry) ? "  (in use)" : "");
    }
  }
  std::fprintf(stderr, "pellmoor: %zu file%s found%s\n", files.size(), files.size() == 1 ? "" : "s",
               session.cancelled ? " before the scan was cancelled" : "");
  return 0;
}

}  // namespace pellmoor::cli
