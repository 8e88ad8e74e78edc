#pragma once
// The recovery window: writes the ticked files on a worker thread and shows
// file by file what was written, with a detail list of every file and its
// result (failures first, in red). Closes with 1 when the user closes it
// after the work, 2 when the user stopped it.

#include <memory>
#include <vector>

#include "app/popup_wnd.h"
#include "app/workflow/recover_worker.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;

namespace pellmoor::app {

class CRecoverProcessWnd : public CPopUpWnd {
  Q_OBJECT

 public:
  CRecoverProcessWnd(QWidget* owner, std::vector<const FileEntryRecord*> entries, std::vector<ScanTarget*> targets,
                     QString outputFolder, RecoveryLayout layout = RecoveryLayout::kCategoryFolders);
  ~CRecoverProcessWnd() override;

  bool Create();
  bool finished() const { return finished_; }

 protected:
  void OnWindowInit() override;
  void OnClick(QWidget* sender) override;
  // Escape while files are written goes through the cancel question too.
  void OnEscape() override { OnCloseButton(); }
  void OnCloseButton() override;

 private:
  void ShowCounts();
  void ShowOutcome();
  void AddDetailRows();
  void ToggleDetails();

  std::vector<const FileEntryRecord*> entries_;
  std::vector<ScanTarget*> targets_;
  QString outputFolder_;
  RecoveryLayout layout_;
  std::unique_ptr<RecoverWorker> worker_;
  bool finished_ = false;
  RecoveryCounts lastCounts_;
  uint32_t failedRows_ = 0;
  QString firstFailure_;
  bool expanded_ = false;
  QSize initialSize_;
  QLabel* current_ = nullptr;
  QLabel* recovered_ = nullptr;
  QLabel* percent_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QPushButton* finishButton_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
  QTreeWidget* details_ = nullptr;
};

}  // namespace pellmoor::app
