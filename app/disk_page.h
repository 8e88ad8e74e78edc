#pragma once
// The disk page: the live list of disks, their partitions and gaps, and the
// opened image files, each row a scan target; the default choice, the facts
// of the chosen row, and opening a disk the listing could not read.

#include <QString>
#include <QStringList>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/workflow/scan_target.h"
#include "platform/block_devices.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace pellmoor::ui {
class CWindowWnd;
}

namespace pellmoor::app {

class CDiskPage {
 public:
  enum FillMode : int { kFillAll = 0, kFillArrived = 1, kFillRemoved = 2 };

  // window: where the row facts ("Label1"...) are and message boxes open over.
  CDiskPage(ui::CWindowWnd* window, QTreeWidget* diskList, const BlockDeviceSources& sources);

  void FillDiskList(int mode);
  void AddImageTarget(const QString& path);
  // An image of a whole card or disk is listed as a disk with its partitions,
  // the first one chosen; an image of one file system is scanned as it is.
  void OpenImageFile(const QString& path);
  void AttachDiskImages(const QStringList& paths);
  void RefreshDiskList();
  void SelectDefaultNode();
  void RewriteNodeTexts();
  // Shows the facts of a row and notes whether a disk is chosen.
  void OnDiskSelected(QTreeWidgetItem* node);
  QTreeWidgetItem* ImageGroupNode(bool create);

  ScanTarget* TargetOf(QTreeWidgetItem* node) const;
  // A row's target, or every target of a disk row in order.
  std::vector<ScanTarget*> TargetsOfNode(QTreeWidgetItem* node) const;
  bool OpenForReading(const std::vector<ScanTarget*>& targets);

  const std::vector<std::unique_ptr<ScanTarget>>& targets() const { return targets_; }
  bool diskSelected() const { return diskSelected_; }
  // Image mode hides the image group; a running scan keeps the choice when a disk arrives.
  void SetImageMode(bool imageMode) { imageMode_ = imageMode; }
  void SetScanRunning(bool running) { scanRunning_ = running; }

 private:
  QTreeWidgetItem* AddVolumeNode(const VolumeInfo& volume);
  void ShowInfoLines(const std::vector<std::pair<QString, QString>>& lines);

  ui::CWindowWnd* window_;
  QTreeWidget* diskList_;
  BlockDeviceSources sources_;
  std::vector<std::unique_ptr<ScanTarget>> targets_;
  char16_t nextImageNumber_;
  bool diskSelected_ = false;
  bool imageMode_ = false;
  bool scanRunning_ = false;
};

// The device or file that holds an area: a partition's device, the disk's
// device for a whole disk, the image file for every area of an attached image.
std::string AreaDevicePath(const VolumeInfo& v, bool wholeDisk);

}  // namespace pellmoor::app
