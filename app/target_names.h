#pragma once
// How a scan target is named in the progress windows: what a Linux user
// knows it by ("sdb1 (CAMERA)"), or the image file's name.

#include <QString>

#include "app/workflow/scan_target.h"

namespace pellmoor::app {

QString TargetDisplayName(const ScanTarget& target);

}  // namespace pellmoor::app
