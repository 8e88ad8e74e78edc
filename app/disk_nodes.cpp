/*
 * Turns a VolumeInfo into the texts of the disk list's rows, wrapped in the skin's inline tags. It
 * also sorts each area into a partition, a gap or the whole disk, using the negative partition
 * number and the sector span.
 */
#include "app/disk_nodes.h"

#include "app/workflow/size_text.h"

#include <QFileInfo>

#include "app/language_text.h"
#include "engine/text_format.h"
#include "platform/os_error.h"
#include "ui/language_manager.h"

namespace pellmoor::app {

namespace {

QString Q(const std::u16string& text) { return QString::fromStdU16String(text); }

}  // namespace

bool IsWholeDisk(const VolumeInfo& v) {
  // A whole disk is an unpartitioned area covering every sector from 0, e.g. start 0 and length
  // 2048 on a 2048-sector disk. Any other area with a negative partition number is a gap.
  return v.partitionNumber < 0 && v.start == 0 && v.length == v.diskSectors;
}
bool IsGap(const VolumeInfo& v) { return v.partitionNumber < 0 && !IsWholeDisk(v); }

QString SizeText(uint64_t bytes) { return LocalSizeText(bytes); }

QString DiskNodeText(const VolumeInfo& first) {
  const bool removable = first.external;
  const QString device = first.attachedImage ? QFileInfo(QString::fromStdString(first.devicePath)).fileName()
                                             : QString::fromStdString(first.diskName);
  // The shown disk number is one-based, so diskNumber 0 appears as 1. An attached image shows its
  // file name instead of the disk name.
  return QString("{f 5}{x 5}{i %1 1 0}{x 2}%2 %3  ·  %4{/f}")
      .arg(removable ? "removable_drive.png" : "physical_drive.png")
      .arg(Msg(removable ? "MSG0202" : "MSG0201"))
      .arg(first.diskNumber + 1)
      .arg(device);
}

QString VolumeNameText(const VolumeInfo& v) {
  QString name;
  if (IsGap(v)) {
    name = Msg("MSG0230");
  } else if (IsWholeDisk(v)) {
    name = Msg("MSG0231");
  } else if (v.attachedImage) {
    name = Msg("MSG0236").arg(v.partitionNumber);
  } else {
    name = QFileInfo(QString::fromStdString(v.devicePath)).fileName();
  }
  // The mount point and the label are added only when known, so an unmounted, unlabelled partition
  // shows just its device name, e.g. sdb1.
  if (!v.rootPath.empty()) name += "  " + Q(v.rootPath);
  if (!v.label.empty()) name += "  (" + Q(v.label) + ")";
  return "{f 4}{x 2}" + name + "{/f}";
}

QString VolumeFileSystemText(const VolumeInfo& v) {
  QString fs = Q(v.fileSystemName);
  if (fs.isEmpty() && v.partitionNumber >= 0) fs = Msg("MSG0237");
  return "{f 4}" + fs + "{/f}";
}

// length is counted in sectors, so 2048 sectors of 512 bytes give 1048576 bytes.
uint64_t VolumeBytes(const VolumeInfo& v) { return v.length * v.sectorSize; }

QString VolumeSizeText(const VolumeInfo& v) {
  return "{f 4}" + SizeText(VolumeBytes(v)) + "{/f}";
}

QString VolumeIconName(const VolumeInfo& v) {
  if (IsGap(v)) return "unallocated.png";
  return v.external ? "drive_usb.png" : "drive.png";
}

}  // namespace pellmoor::app
