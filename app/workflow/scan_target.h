#pragma once
// What the user can scan: a partition, gap or whole disk of the disk list, or
// an image file opened as a target. The engine of its last scan lives here.

#include <QString>
#include <memory>

#include "engine/recovery_engine.h"
#include "recovery/scan_session.h"
#include "storage/volume_list.h"

namespace pellmoor::app {

struct ScanTarget {
  VolumeInfo volume;          // for disk targets
  bool isImage = false;
  QString imagePath;          // for image targets
  char16_t imageNumber = 0;   // drive letter of an image target, from the image range
  std::unique_ptr<IFileRecoveryParse> engine;
};

// The source a scan session locks and scans for a target.
inline ScanSource ScanSourceOf(const ScanTarget& target) {
  ScanSource source;
  source.area.isImage = target.isImage;
  if (target.isImage) {
    source.area.imagePath = target.imagePath.toStdString();
    source.driveLetter = target.imageNumber;
  } else {
    source.area.disk = target.volume.diskNumber;
    source.area.start = target.volume.start;
    source.area.count = target.volume.length;
    source.driveLetter = target.volume.driveLetter;
  }
  return source;
}

}  // namespace pellmoor::app
