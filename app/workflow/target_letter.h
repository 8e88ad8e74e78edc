#pragma once
// The drive letter a target's records carry: the volume's for a disk area,
// the image number for an image.

#include <string>

#include "app/workflow/scan_target.h"
#include "engine/file_entry_record.h"
#include "platform/codepage.h"
#include "platform/os_error.h"

namespace pellmoor::app {

inline char16_t TargetLetter(const ScanTarget& target) {
  return target.isImage ? target.imageNumber : target.volume.driveLetter;
}

// The engine that found an entry: the first target of its letter that has
// one. Targets: pointers or owning pointers to ScanTarget.
template <typename Targets>
IFileRecoveryParse* EngineOfEntry(const Targets& targets, const FileEntryRecord& entry) {
  for (const auto& target : targets)
    if (target->engine && TargetLetter(*target) == entry.driveLetter) return target->engine.get();
  return nullptr;
}

}  // namespace pellmoor::app
