#pragma once
// The scan window: scans its targets one after the other on a worker thread
// and shows the stage, percent, time left, sectors and files found. Closes
// with 1 when the targets are done or the user stopped the scan (what was
// found is kept), 3 when an engine could not be made for a target.

#include <memory>
#include <vector>

#include "app/popup_wnd.h"
#include "app/workflow/scan_worker.h"

class QLabel;
class QProgressBar;

namespace pellmoor::app {

class CScanProcessWnd : public CPopUpWnd {
  Q_OBJECT

 public:
  CScanProcessWnd(QWidget* owner, std::vector<ScanTarget*> targets, pellmoor::ScanMode mode);
  ~CScanProcessWnd() override;

  bool Create();
  // Whether the user stopped the scan, and where it stood then.
  bool stopped() const { return worker_ && worker_->cancelled(); }
  int lastPercent() const { return lastPercent_; }
  // Valid after the window closed.
  const std::vector<std::u16string>& historyFolders() const;
  // Why the window closed as failed (kNone otherwise).
  OpenFailure failure() const { return worker_ ? worker_->failure() : OpenFailure::kNone; }
  ScanNotes notes() const { return worker_ ? worker_->notes() : ScanNotes{}; }

 protected:
  void OnWindowInit() override;
  void OnEscape() override { OnCloseButton(); }  // asks first
  void OnCloseButton() override;

 private:
  void ShowStage(int targetIndex);
  void ShowProgress();

  std::vector<ScanTarget*> targets_;
  pellmoor::ScanMode mode_;
  std::unique_ptr<ScanWorker> worker_;
  QLabel* stage_ = nullptr;
  QLabel* percent_ = nullptr;
  int lastPercent_ = 0;
  QLabel* time_ = nullptr;
  QLabel* sectors_ = nullptr;
  QLabel* totalFiles_ = nullptr;
  QProgressBar* progress_ = nullptr;
};

}  // namespace pellmoor::app
