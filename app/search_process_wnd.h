#pragma once
// The listing window ("searching"): after a scan, every scanned target's
// engine lists its found files of the wanted types. Closes with 1 when done,
// 2 when the user stopped it.

#include <memory>
#include <vector>

#include "app/popup_wnd.h"
#include "app/workflow/list_worker.h"

class QLabel;
class QProgressBar;

namespace pellmoor::app {

class CSearchProcessWnd : public CPopUpWnd {
  Q_OBJECT

 public:
  // filter: as BuildListFilter makes it.
  CSearchProcessWnd(QWidget* owner, std::vector<ScanTarget*> targets, std::u16string filter);
  ~CSearchProcessWnd() override;

  bool Create();
  // The found files, once the window closed with 1.
  std::vector<FileEntryRecord> TakeResults();
  bool completed() const { return completed_; }

 protected:
  void OnWindowInit() override;
  void OnEscape() override {}
  void OnCloseButton() override;

 private:
  std::vector<ScanTarget*> targets_;
  std::u16string filter_;
  std::unique_ptr<ListWorker> worker_;
  bool completed_ = false;
  QLabel* stage_ = nullptr;
  QLabel* percent_ = nullptr;
  QProgressBar* progress_ = nullptr;
};

}  // namespace pellmoor::app
