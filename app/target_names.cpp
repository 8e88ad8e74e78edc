/*
 * Names a scan target: an image by its file name, a disk by the last part of its device path, plus
 * the partition number for attached images and the label when there is one.
 */
#include "app/target_names.h"

#include <QFileInfo>

namespace pellmoor::app {

QString TargetDisplayName(const ScanTarget& target) {
  if (target.isImage) return QFileInfo(target.imagePath).fileName();
  const VolumeInfo& v = target.volume;
  QString name = QFileInfo(QString::fromStdString(v.devicePath)).fileName();
  if (v.attachedImage && v.partitionNumber > 0) name += QStringLiteral(" #%1").arg(v.partitionNumber);
  if (!v.label.empty()) name += QStringLiteral(" (%1)").arg(QString::fromStdU16String(v.label));
  return name;
}

}  // namespace pellmoor::app
