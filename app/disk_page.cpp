/*
 * Keeps the disk list tree in step with the system's block devices and with the opened image
 * files. Each partition, gap or image row owns a ScanTarget held in targets_, and the target's
 * address is stored in the row under kTargetRole. Disk rows carry a key, a device path or an image
 * path, under kDiskKeyRole, so they survive renumbering. FillDiskList rebuilds, adds or prunes
 * rows from a fresh VolumeList. Image files either go to a group kept last or are attached and
 * listed as disks. The chosen row drives the facts labels, the default choice, and the request to
 * open an unreadable disk.
 */
#include "app/disk_page.h"

#include <QFileInfo>
#include <QLabel>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <algorithm>
#include <climits>
#include <set>

#include "app/disk_access.h"
#include "app/disk_nodes.h"
#include "app/workflow/disk_image_probe.h"
#include "app/language_text.h"
#include "app/workflow/size_text.h"
#include "app/workflow/target_letter.h"
#include "platform/codepage.h"
#include "platform/disk_table.h"
#include "platform/mounts.h"
#include "platform/os_error.h"
#include "ui/language_manager.h"
#include "ui/message_box.h"
#include "ui/skin_text.h"
#include "ui/window.h"

namespace pellmoor::app {

namespace {

// Rows store a raw ScanTarget address in this role. The pointer is valid only while targets_ still
// owns that target, so a row and its target are removed together.
constexpr int kTargetRole = Qt::UserRole;
constexpr int kDiskKeyRole = Qt::UserRole + 1;
// Key of the image group row. It shares the disk-key role with real disks, so loops over top-level
// rows test for it before treating a row as a disk.
constexpr char kImageGroupName[] = "ImageFile";

QString Q(const std::u16string& text) { return QString::fromStdU16String(text); }

// A disk is known by its device (or image file), not by its number, which
// changes when a disk with an earlier name arrives.
QString DiskKey(const VolumeInfo& v) {
  // E.g. disk sdb gives "/dev/sdb". An attached image is keyed by its own file path, so each image
  // file gets its own disk row.
  return v.attachedImage ? QString::fromStdString(v.devicePath)
                         : QString::fromStdString("/dev/" + v.diskName);
}

}  // namespace

// Image numbers start at kFirstImageVolumeNumber and rise by one for each opened file; nothing
// here lowers or reuses them.
CDiskPage::CDiskPage(ui::CWindowWnd* window, QTreeWidget* diskList, const BlockDeviceSources& sources)
    : window_(window), diskList_(diskList), sources_(sources), nextImageNumber_(kFirstImageVolumeNumber) {}

// How likely a node is what the person means: an opened image file first,
// then a disk image listed as a disk, an external disk, any other disk; an
// area that cannot be read is never chosen for them.
static int DefaultRank(const ScanTarget& target) {
  if (target.isImage) return 0;
  const VolumeInfo& v = target.volume;
  if (v.openStatus != kErrorSuccess) return -1;
  // So an external partition ranks 2 and an external gap ranks 5, behind an internal partition at
  // 3.
  const int rank = v.attachedImage ? 1 : v.external ? 2 : 3;
  return IsGap(v) ? rank + 3 : rank;  // unpartitioned space only when nothing else is there
}

void CDiskPage::SelectDefaultNode() {
  QTreeWidgetItem* best = nullptr;
  int bestRank = INT_MAX;
  // Only rows under top-level rows are ranked, and hidden top-level rows (the image group in image
  // mode) are skipped. On equal rank the earliest row wins, because the test is strictly less
  // than.
  for (int d = 0; d < diskList_->topLevelItemCount(); ++d) {
    QTreeWidgetItem* disk = diskList_->topLevelItem(d);
    if (disk->isHidden()) continue;
    for (int p = 0; p < disk->childCount(); ++p) {
      const ScanTarget* target = TargetOf(disk->child(p));
      const int rank = target ? DefaultRank(*target) : -1;
      if (rank >= 0 && rank < bestRank) {
        best = disk->child(p);
        bestRank = rank;
      }
    }
  }
  diskList_->setCurrentItem(best);
  // With nothing to choose, the selection and the facts are cleared explicitly, which also resets
  // diskSelected_, so no stale facts remain.
  if (!best) {
    diskList_->clearSelection();
    OnDiskSelected(nullptr);
  }
}

// Node captions come from the language and carry the disk numbers, which
// change when disks come or go.
void CDiskPage::RewriteNodeTexts() {
  for (int d = 0; d < diskList_->topLevelItemCount(); ++d) {
    QTreeWidgetItem* disk = diskList_->topLevelItem(d);
    if (disk->data(0, kDiskKeyRole).toString() == kImageGroupName) {
      ui::SetSkinItemText(disk, 0, "{f 7}{x 5}{i image_files.png 1 0}{x 2}" + Msg("MSG0232") + "{/f}");
      continue;
    }
    for (int p = 0; p < disk->childCount(); ++p) {
      ScanTarget* target = TargetOf(disk->child(p));
      if (!target || target->isImage) continue;
      // The disk row takes its caption from its first child's volume. Image targets are skipped
      // because their captions are fixed file names.
      if (p == 0) ui::SetSkinItemText(disk, 0, DiskNodeText(target->volume));
      ui::SetSkinItemText(disk->child(p), 0, VolumeNameText(target->volume));
      ui::SetSkinItemText(disk->child(p), 1, VolumeFileSystemText(target->volume));
    }
  }
}

ScanTarget* CDiskPage::TargetOf(QTreeWidgetItem* node) const {
  if (!node) return nullptr;
  // Rows without a stored target, such as disk and group rows, hold no value in this role. That
  // converts to 0 and so to nullptr.
  return reinterpret_cast<ScanTarget*>(node->data(0, kTargetRole).value<quintptr>());
}

// Finds the image group row by its key. With create true, the group is made on first need, with
// its caption, and left expanded.
QTreeWidgetItem* CDiskPage::ImageGroupNode(bool create) {
  for (int d = 0; d < diskList_->topLevelItemCount(); ++d)
    if (diskList_->topLevelItem(d)->data(0, kDiskKeyRole).toString() == kImageGroupName)
      return diskList_->topLevelItem(d);
  if (!create) return nullptr;
  auto* group = new QTreeWidgetItem(diskList_);
  group->setData(0, kDiskKeyRole, QString(kImageGroupName));
  ui::SetSkinItemText(group, 0, "{f 7}{x 5}{i image_files.png 1 0}{x 2}" + Msg("MSG0232") + "{/f}");
  group->setExpanded(true);
  return group;
}

QTreeWidgetItem* CDiskPage::AddVolumeNode(const VolumeInfo& volume) {
  auto target = std::make_unique<ScanTarget>();
  target->volume = volume;
  const QString key = DiskKey(volume);
  QTreeWidgetItem* disk = nullptr;
  int insertAt = 0;
  // One pass finds both an existing row with the same key and the insertion point. The insertion
  // point is after the last disk row whose first area has a lower disk number. E.g. a new disk 2
  // lands between the rows of disks 1 and 3. Image rows are never compared, because their targets
  // are images.
  for (int d = 0; d < diskList_->topLevelItemCount(); ++d) {
    QTreeWidgetItem* node = diskList_->topLevelItem(d);
    if (node->data(0, kDiskKeyRole).toString() == key) disk = node;
    ScanTarget* first = node->childCount() ? TargetOf(node->child(0)) : nullptr;
    if (first && !first->isImage && first->volume.diskNumber < volume.diskNumber) insertAt = d + 1;
  }
  if (!disk) {
    disk = new QTreeWidgetItem();
    diskList_->insertTopLevelItem(insertAt, disk);
    disk->setData(0, kDiskKeyRole, key);
    ui::SetSkinItemText(disk, 0, DiskNodeText(volume));
    // The disk row's size column uses the whole disk's sector count, not the length of this area.
    ui::SetSkinItemText(disk, 2, "{f 5}" + SizeText(volume.diskSectors * volume.sectorSize) + "{/f}");
    disk->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    disk->setExpanded(true);
  }
  auto* node = new QTreeWidgetItem(disk);
  ui::SetSkinItemText(node, 0, VolumeNameText(volume));
  ui::SetSkinItemText(node, 1, VolumeFileSystemText(volume));
  ui::SetSkinItemText(node, 2, VolumeSizeText(volume));
  node->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
  node->setIcon(0, ui::SkinIcon(VolumeIconName(volume)));
  // The row keeps only the address. Ownership moves into targets_ on the next line, so the target
  // lives until FillDiskList or a full refill drops it.
  node->setData(0, kTargetRole, QVariant::fromValue(reinterpret_cast<quintptr>(target.get())));
  targets_.push_back(std::move(target));
  return node;
}

// kFillAll discards every row and target and rebuilds. kFillArrived only adds disks whose key is
// not yet listed. kFillRemoved also deletes the rows of disks that are no longer present. For
// disks that stay, targets are updated in place, matched by disk key and start sector.
void CDiskPage::FillDiskList(int mode) {
  VolumeList list;
  list.sources = sources_;
  RefreshVolumes(&list);
  std::vector<VolumeInfo> volumes;
  VolumeInfo volume;
  while (NextVolume(&list, &volume)) volumes.push_back(volume);

  if (mode == kFillAll) {
    diskList_->clear();
    // The tree is cleared together with targets_, so no row is left pointing at a freed target.
    targets_.clear();
  }
  std::set<QString> present;
  for (const auto& v : volumes) present.insert(DiskKey(v));
  if (mode == kFillRemoved) {
    // Counting down keeps the indices valid while rows are taken out. Each row's targets are
    // erased from targets_ before the row itself is deleted.
    for (int d = diskList_->topLevelItemCount() - 1; d >= 0; --d) {
      QTreeWidgetItem* disk = diskList_->topLevelItem(d);
      const QString key = disk->data(0, kDiskKeyRole).toString();
      if (key == kImageGroupName || present.count(key)) continue;
      for (int p = 0; p < disk->childCount(); ++p) {
        ScanTarget* gone = TargetOf(disk->child(p));
        std::erase_if(targets_, [gone](const auto& t) { return t.get() == gone; });
      }
      delete diskList_->takeTopLevelItem(d);
    }
  }
  // Disks that stay keep their nodes (and the engines of their targets); their
  // numbers follow the new list.
  std::set<QString> known;
  for (int d = 0; d < diskList_->topLevelItemCount(); ++d)
    known.insert(diskList_->topLevelItem(d)->data(0, kDiskKeyRole).toString());
  for (auto& target : targets_) {
    if (target->isImage) continue;
    // Only an area with the same disk key and start sector is refreshed, so a renumbered disk
    // picks up its new numbers. A target whose area has vanished keeps its old VolumeInfo.
    for (const auto& v : volumes)
      if (DiskKey(v) == DiskKey(target->volume) && v.start == target->volume.start) target->volume = v;
  }
  QTreeWidgetItem* arrivedExternal = nullptr;
  for (const auto& v : volumes) {
    // Rows are added only for disks whose key was not listed before this call.
    if (known.count(DiskKey(v))) continue;
    QTreeWidgetItem* node = AddVolumeNode(v);
    // Only the first area of the first arriving external disk is remembered; it is chosen below
    // unless a scan is running.
    if (mode == kFillArrived && v.external && !arrivedExternal) arrivedExternal = node;
  }
  if (QTreeWidgetItem* group = ImageGroupNode(false)) {
    // The image group stays last.
    diskList_->takeTopLevelItem(diskList_->indexOfTopLevelItem(group));
    diskList_->addTopLevelItem(group);
    group->setExpanded(true);
    group->setHidden(imageMode_);
  }
  // After kFillAll the captions were just written. Otherwise disk numbers may have shifted, so
  // every caption is rebuilt.
  if (mode != kFillAll) RewriteNodeTexts();
  if (arrivedExternal && !scanRunning_) diskList_->setCurrentItem(arrivedExternal);
}

void CDiskPage::AddImageTarget(const QString& path) {
  QTreeWidgetItem* group = ImageGroupNode(true);
  auto target = std::make_unique<ScanTarget>();
  target->isImage = true;
  target->imagePath = QFileInfo(path).absoluteFilePath();
  target->imageNumber = nextImageNumber_++;
  // What the image holds, as a disk's row says it (a disk image's partitions show when it is attached).
  VolumeIdentity identity;
  // The whole file, from offset 0 to its size, is probed. When the probe fails, the row shows no
  // file system and the target no label.
  if (ProbeVolumeIdentity(target->imagePath.toStdString(), 0, QFileInfo(path).size(), &identity) == kErrorSuccess) {
    target->volume.fileSystemName = Utf8ToUtf16(identity.fileSystemName);
    target->volume.label = Utf8ToUtf16(identity.label);
  }
  auto* node = new QTreeWidgetItem(group);
  ui::SetSkinItemText(node, 0, "{f 4}{x 2}" + QFileInfo(path).fileName() + "{/f}");
  if (!identity.fileSystemName.empty())
    ui::SetSkinItemText(node, 1, "{f 4}" + QString::fromStdString(identity.fileSystemName) + "{/f}");
  ui::SetSkinItemText(node, 2, "{f 4}" + SizeText(QFileInfo(path).size()) + "{/f}");
  node->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
  node->setIcon(0, ui::SkinIcon("image_files.png"));
  node->setData(0, kTargetRole, QVariant::fromValue(reinterpret_cast<quintptr>(target.get())));
  targets_.push_back(std::move(target));
  diskList_->setCurrentItem(node);
}

void CDiskPage::OpenImageFile(const QString& path) {
  VolumeIdentity identity;
  const bool fileSystemAtStart =
      ProbeVolumeIdentity(path.toStdString(), 0, QFileInfo(path).size(), &identity) == kErrorSuccess;
  // A file is scanned as one image when a file system starts at offset 0, when image mode is on,
  // or when it holds no partition table. Only otherwise is it attached as a disk.
  if (fileSystemAtStart || imageMode_ || !HoldsPartitionTable(path.toStdString())) {
    AddImageTarget(path);
    return;
  }
  AttachDiskImages({path});
  const QString absolute = QFileInfo(path).absoluteFilePath();
  // After attaching, the row of the image's partition 1 is chosen, matched on the absolute file
  // path that attached areas carry as devicePath. When none matches, the selection stays as
  // FillDiskList left it.
  for (QTreeWidgetItemIterator it(diskList_); *it; ++it) {
    const ScanTarget* target = TargetOf(*it);
    if (target && !target->isImage && target->volume.attachedImage && target->volume.partitionNumber == 1 &&
        QString::fromStdString(target->volume.devicePath) == absolute) {
      diskList_->setCurrentItem(*it);
      return;
    }
  }
}

void CDiskPage::AttachDiskImages(const QStringList& paths) {
  QStringList reports;
  std::vector<QString> attached;
  for (const QString& path : paths) {
    int disk = -1;
    // A nonzero status is a failure: the file is reported with the system's error text and left
    // out of the refresh.
    if (const int status = AttachDiskImage(path.toStdString(), &disk)) {
      reports << Msg("MSG0245").arg(path, ui::GetLanguageManager().SystemErrorText(status));
      continue;
    }
    attached.push_back(QFileInfo(path).absoluteFilePath());
  }
  // One refresh covers every file attached in this call. kFillArrived keeps the existing rows.
  if (!attached.empty()) FillDiskList(kFillArrived);
  for (const QString& path : attached) {
    // Its areas in the list: none for a file shorter than a sector; a disk
    // image holds a partition table or a file system that is known.
    bool listed = false, known = false;
    for (const auto& target : targets_) {
      const VolumeInfo& v = target->volume;
      if (target->isImage || !v.attachedImage || QString::fromStdString(v.devicePath) != path) continue;
      listed = true;
      // E.g. an image that shows up only as an unpartitioned area with no recognised file system
      // is listed but not known.
      known |= v.partitionNumber >= 0 || !v.fileSystemName.empty();
    }
    if (!listed) reports << Msg("MSG0247").arg(path);
    else if (!known) reports << Msg("MSG0246").arg(path);
  }
  // All failures and notes go into one information box, separated by blank lines.
  if (!reports.isEmpty()) ui::ShowMessageBox(ui::kMessageInformation, window_, reports.join("\n\n"));
}

void CDiskPage::RefreshDiskList() {
  // The current row is read before the refill, because kFillRemoved may delete it.
  QTreeWidgetItem* chosen = diskList_->currentItem();
  FillDiskList(kFillRemoved);
  // The chosen node may have left with its disk.
  if (!chosen || !diskList_->currentItem()) SelectDefaultNode();
  else OnDiskSelected(diskList_->currentItem());
}

void CDiskPage::ShowInfoLines(const std::vector<std::pair<QString, QString>>& lines) {
  // Fills Label1 to Label10 in order. Labels past the number of lines are hidden, lines beyond ten
  // are not shown, and missing labels are skipped.
  for (int i = 1; i <= 10; ++i) {
    auto* label = window_->FindControl<QLabel>(QString("Label%1").arg(i));
    if (!label) continue;
    const bool used = static_cast<std::size_t>(i) <= lines.size();
    label->setVisible(used);
    if (!used) continue;
    const auto& [caption, value] = lines[i - 1];
    // Captions in a quieter colour above nothing: "%s %s" on one line.
    ui::SetSkinText(label, caption.isEmpty() ? "{c #5f6b7a}" + value + "{/c}"
                                             : "{c #5f6b7a}" + caption + "{/c} " + value);
  }
}

// Why a disk cannot be read, and what to do about it.
static void AddUnreadableLines(const VolumeInfo& v, std::vector<std::pair<QString, QString>>* lines) {
  // openStatus 0 means the disk opened, so nothing is added.
  if (!v.openStatus) return;
  lines->push_back({QString(), Msg("MSG0233").arg(ui::GetLanguageManager().SystemErrorText(v.openStatus))});
  // Access denied gets its own advice line; every other failure shares a second one.
  lines->push_back({QString(), Msg(v.openStatus == kErrorAccessDenied ? "MSG0240" : "MSG0243")});
}

void CDiskPage::OnDiskSelected(QTreeWidgetItem* node) {
  std::vector<std::pair<QString, QString>> lines;
  ScanTarget* target = TargetOf(node);
  // A disk row counts as chosen when it has children and is not the image group. No row, the
  // group, or an image group child without a target leaves the flag false.
  diskSelected_ = target != nullptr || (node && node->childCount() > 0 &&
                                        node->data(0, kDiskKeyRole).toString() != kImageGroupName);
  if (target && target->isImage) {
    lines = {{Msg("MSG0209"), target->imagePath}};
    if (!target->volume.label.empty()) lines.push_back({Msg("MSG0204"), Q(target->volume.label)});
    if (!target->volume.fileSystemName.empty()) lines.push_back({Msg("MSG0205"), Q(target->volume.fileSystemName)});
    lines.push_back({Msg("MSG0210"), SizeText(QFileInfo(target->imagePath).size())});
  } else if (target) {
    const VolumeInfo& v = target->volume;
    QString device = QString::fromStdString(v.devicePath);
    if (v.attachedImage) {
      device = QFileInfo(device).fileName();
      if (v.partitionNumber >= 0) device += ", " + Msg("MSG0236").arg(v.partitionNumber);
    }
    lines.push_back({Msg("MSG0203"), device});
    if (!v.label.empty()) lines.push_back({Msg("MSG0204"), Q(v.label)});
    if (!v.fileSystemName.empty()) lines.push_back({Msg("MSG0205"), Q(v.fileSystemName)});
    lines.push_back({Msg("MSG0206"), SizeText(VolumeBytes(v))});
    if (!v.rootPath.empty()) {
      lines.push_back({Msg("MSG0207"), SizeText(v.usedBytes)});
      lines.push_back({Msg("MSG0208"), SizeText(v.freeBytes)});
      lines.push_back({Msg("MSG0235"), Q(v.rootPath)});
    }
    // The sector range is inclusive, e.g. start 2048 and length 4096 show 2048 – 6143.
    lines.push_back({Msg("MSG0238"), QString("%1 – %2").arg(v.start).arg(v.start + v.length - 1)});
    if (v.external) lines.push_back({QString(), Msg("MSG0239")});
    AddUnreadableLines(v, &lines);
  } else if (diskSelected_) {
    // A disk row shows the facts of its first area, which carries the disk-wide values such as the
    // disk size.
    const ScanTarget* first = TargetOf(node->child(0));
    if (first && !first->isImage) {
      const VolumeInfo& v = first->volume;
      lines.push_back({Msg("MSG0203"), DiskKey(v)});
      lines.push_back({Msg("MSG0206"), SizeText(v.diskSectors * v.sectorSize)});
      if (v.external) lines.push_back({QString(), Msg("MSG0239")});
      AddUnreadableLines(v, &lines);
    }
  }
  ShowInfoLines(lines);
}

std::vector<ScanTarget*> CDiskPage::TargetsOfNode(QTreeWidgetItem* node) const {
  std::vector<ScanTarget*> targets;
  if (!node) return targets;
  if (ScanTarget* own = TargetOf(node)) {
    targets.push_back(own);
    return targets;
  }
  // A disk node scans all its partitions and gaps, in order.
  for (int i = 0; i < node->childCount(); ++i)
    if (ScanTarget* child = TargetOf(node->child(i))) targets.push_back(child);
  return targets;
}

// A disk the listing could not open is asked of the system (UDisks2, which
// may ask for the password) before anything reads it; from then on every
// read of that disk goes through what it handed over. False, with the
// reason shown and the disk list left as it is, when it stays closed.
bool CDiskPage::OpenForReading(const std::vector<ScanTarget*>& targets) {
  for (ScanTarget* target : targets) {
    // Only disk areas whose listing failed with access denied are asked for; images and other
    // failures pass through.
    if (target->isImage || target->volume.openStatus != kErrorAccessDenied) continue;
    std::string disk;
    // The request goes to the disk's resolved device, falling back to the area's own path when the
    // disk path cannot be resolved.
    if (ResolveDevicePath(PhysicalDrivePath(target->volume.diskNumber), &disk) != kErrorSuccess)
      disk = target->volume.devicePath;
    const int answer = AskToReadDisk(disk);
    if (answer == kErrorAccessDenied) {
      ui::ShowMessageBox(ui::kMessageWarning, window_, Msg("MSG0241"));
      return false;
    }
    if (answer != kErrorSuccess) {
      ui::ShowMessageBox(ui::kMessageWarning, window_, Msg("MSG0242").arg(QString::fromStdString(disk)));
      return false;
    }
    // One granted answer clears openStatus for every target on that disk, so the next area of the
    // same disk is not asked for again in this loop.
    for (const auto& other : targets_)
      if (!other->isImage && other->volume.diskNumber == target->volume.diskNumber) other->volume.openStatus = 0;
  }
  return true;
}

std::string AreaDevicePath(const VolumeInfo& v, bool wholeDisk) {
  // Resolution failure falls back to the area's own device path.
  if (!v.attachedImage && !wholeDisk) return v.devicePath;
  std::string path;
  if (ResolveDevicePath(PhysicalDrivePath(v.diskNumber), &path) != kErrorSuccess) return v.devicePath;
  return path;
}

}  // namespace pellmoor::app
