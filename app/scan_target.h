#pragma once
// What the user can scan: a partition, gap or whole disk of the disk list, or
// an image file opened as a target. The engine of its last scan lives here.

#include <QString>
#include <memory>

#include "engine/recovery_engine.h"
#include "storage/volume_list.h"

namespace pellmoor::app {

struct ScanTarget {
  VolumeInfo volume;          // for disk targets
  bool isImage = false;
  QString imagePath;          // for image targets
  char16_t imageNumber = 0;   // drive letter of an image target, from the image range
  std::unique_ptr<IFileRecoveryParse> engine;
};

}  // namespace pellmoor::app
