#pragma once
// The drive letter a target's records carry: the volume's for a disk area,
// the image number for an image.

#include "app/scan_target.h"

namespace pellmoor::app {

inline char16_t TargetLetter(const ScanTarget& target) {
  return target.isImage ? target.imageNumber : target.volume.driveLetter;
}

}  // namespace pellmoor::app
