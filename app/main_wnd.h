#pragma once
// The program's main window: the start page with the four modes, the disk
// page with the live disk list, and the pages that a scan fills.

#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "app/disk_page.h"
#include "app/workflow/scan_target.h"
#include "engine/file_entry_record.h"
#include "engine/recovery_engine.h"  // ScanMode
#include "platform/block_devices.h"
#include "ui/window.h"

class QMenu;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QModelIndex;

namespace pellmoor::ui {
class CDeviceMonitor;
}

namespace pellmoor::app {

class CFileTypeFilters;
class CResultsPage;
class CPreviewPane;

enum MainPage : int { kPageStart = 0, kPageDisks = 1, kPageFileTypes = 2, kPageResults = 3 };
// Timers of "PartitionListBar": the delayed refresh after a device came or went.
enum DeviceTimer : int { kTimerArrival = 0, kTimerRemoval = 1 };
inline constexpr int kDeviceRefreshDelayMs = 5000;

class CMainWnd : public ui::CWindowWnd {
  Q_OBJECT

 public:
  // sources: where disks are looked up (a laid-out tree in tests).
  explicit CMainWnd(const BlockDeviceSources& sources = {});
  ~CMainWnd() override;

  bool Create();  // from "xml/skin.xml"; the title "Free Pellmoor", 800 x 500
  void RaiseFromOtherInstance();

  // The language menu's action: stores the choice and rewrites every text.
  void ChangeLanguage(const QString& name);
  // Adds an image file as a target below the "ImageFile" group.
  void AddImageTarget(const QString& path) { disks_->AddImageTarget(path); }
  // "Open Image File…": a disk image is attached as a disk, a volume image added as an image.
  void OpenImageFile(const QString& path) { disks_->OpenImageFile(path); }
  // Lists image files of whole disks as disks (the --attach option); a file
  // that cannot be opened or holds no disk is said in one message.
  void AttachDiskImages(const QStringList& paths) { disks_->AttachDiskImages(paths); }
  // Reads the disk list again: gone disks leave, new ones come, the choice stays.
  void RefreshDiskList() { disks_->RefreshDiskList(); }

  int CurrentPage() const;
  int ScanModeValue() const { return scanMode_; }
  bool ImageMode() const { return imageMode_; }
  bool DiskSelected() const { return disks_->diskSelected(); }
  const std::vector<std::unique_ptr<ScanTarget>>& Targets() const { return disks_->targets(); }
  ScanTarget* TargetOf(QTreeWidgetItem* node) const { return disks_->TargetOf(node); }

  using FillMode = CDiskPage::FillMode;
  static constexpr FillMode kFillAll = CDiskPage::kFillAll;
  static constexpr FillMode kFillArrived = CDiskPage::kFillArrived;
  static constexpr FillMode kFillRemoved = CDiskPage::kFillRemoved;
  void FillDiskList(int mode) { disks_->FillDiskList(mode); }

  CResultsPage* ResultsPage() const { return results_; }
  CPreviewPane* PreviewPane() const { return preview_; }
  CFileTypeFilters* FileTypeFilters() const { return filters_; }
  const QString& OutputFolder() const { return outputFolder_; }
  // Where the folder and file choices come from; dialogs by default, answers in tests.
  using FolderChooser = std::function<QString(const QString& title)>;
  using SavePathChooser = std::function<QString(const QString& proposed)>;
  void SetFolderChooser(FolderChooser chooser) { chooseFolder_ = std::move(chooser); }
  void SetSavePathChooser(SavePathChooser chooser) { chooseSavePath_ = std::move(chooser); }

 protected:
  void Notify(ui::TNotifyUI& msg) override;
  void OnEscape() override {}
  void OnReturn() override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void OnWindowInit();
  void OnClick(QWidget* sender);
  void OnSelectChanged(QWidget* sender);
  void OnHot(QWidget* sender);
  void OnDiskDoubleClick(QTreeWidgetItem* node);
  void OnTimer(QWidget* sender, int timerId);
  void ChooseMode(int scanMode, bool imageMode);
  void ShowPage(int page);
  void ApplyTexts();
  void WritePageTexts();
  void WriteModeDescription();
  void BuildModeButtons();
  void BuildMenu();
  void BuildResultsPage();
  void StartScan();
  void OnScanFinished();
  void OnFileSelected(const QModelIndex& index);
  void ShowResultsForFilters();
  void StartRecovery();
  void CreateImage();
  void ForgetLastScan();
  static QString PlainTextOf(QWidget* control);

  BlockDeviceSources sources_;
  int scanMode_ = kScanQuick;  // a ScanMode
  bool imageMode_ = false;
  QString hoveredMode_ = "BtnDeletedRecovery";
  QTreeWidget* diskList_ = nullptr;
  QWidget* partitionListBar_ = nullptr;
  QMenu* menu_ = nullptr;
  QMenu* languageMenu_ = nullptr;
  ui::CDeviceMonitor* monitor_ = nullptr;
  std::unique_ptr<CDiskPage> disks_;

  // The last scan: its targets, mode and the quick scans' history folders,
  // dropped when the next scan starts.
  std::vector<ScanTarget*> lastScanned_;
  std::vector<std::u16string> lastHistoryFolders_;
  bool lastScanStopped_ = false;
  ScanNotes lastScanNotes_;
  int lastScanPercent_ = 0;
  bool scanFromFileTypePage_ = false;
  CResultsPage* results_ = nullptr;
  CPreviewPane* preview_ = nullptr;
  CFileTypeFilters* filters_ = nullptr;
  std::u16string listedFilter_;  // the filter of the listing on show
  QString outputFolder_;
  FolderChooser chooseFolder_;
  SavePathChooser chooseSavePath_;
};

}  // namespace pellmoor::app
