#pragma once
// Scanned images for the preview tests and screenshots: the forensics sample
// (pictures, documents, a PDF, audio and video), the demo image (folders, a
// deleted photo, text) and an image made here with what the samples lack
// (an archive, unknown data, a broken and an oversized picture, a legacy
// Word file, a clip no player can play), all as deleted files.

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "engine/recovery_engine.h"

namespace pellmoor::test {

// Every record of a scanned area by its name (folders too).
struct ScannedArea {
  std::unique_ptr<IFileRecoveryParse> engine;
  std::map<std::string, FileEntryRecord> records;

  // Scans quickly and lists every folder; false (and no records) on failure.
  bool Scan();
  const FileEntryRecord* Find(const std::string& name) const;
};

// Each is null when its image or a tool to make it is missing.
std::unique_ptr<ScannedArea> ScanForensicsSample(const std::filesystem::path& dir);
std::unique_ptr<ScannedArea> ScanDemoImage(const std::filesystem::path& dir);
std::unique_ptr<ScannedArea> ScanOwnImage(const std::filesystem::path& dir);

}  // namespace pellmoor::test
