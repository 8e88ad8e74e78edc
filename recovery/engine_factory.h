#pragma once
// Picks and opens the engine for a disk area or an image file from its first
// 16 KiB.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/boot_sector.h"
#include "engine/recovery_engine.h"

namespace pellmoor {

inline constexpr uint32_t kAreaHeadBytes = 16384;

// What the factory saw, for callers that explain a null engine to the user.
struct AreaProbe {
  int status = 0;  // 0, or the status of the open or read that failed
  FileSystemKind kind = FileSystemKind::kUnrecognised;
};

// Null when the area cannot be read, is not recognised (quick mode), or its
// engine is not available. The engine is already opened on the area; an open
// that failed there reports its error from Scan.
std::unique_ptr<IFileRecoveryParse> CreateEngineForDisk(int diskNumber, uint64_t startSector,
                                                        uint64_t sectorCount,
                                                        char16_t driveLetter, ScanMode mode,
                                                        AreaProbe* probe = nullptr);
std::unique_ptr<IFileRecoveryParse> CreateEngineForImage(const std::u16string& imagePath,
                                                         char16_t driveLetter, ScanMode mode,
                                                         AreaProbe* probe = nullptr);

}  // namespace pellmoor
