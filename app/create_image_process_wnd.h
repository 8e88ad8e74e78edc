#pragma once
// The image window: copies a partition or a whole disk into an image file on
// a worker thread. Closes with 1 when the copy is done, 2 when the user
// stopped it, 3 when it failed (the part written stays on disk).

#include <memory>

#include "app/popup_wnd.h"
#include "app/workflow/image_worker.h"
#include "platform/os_error.h"

class QLabel;
class QProgressBar;

namespace pellmoor::app {

class CCreateImageProcessWnd : public CPopUpWnd {
  Q_OBJECT

 public:
  // sectorCount 0 copies the whole disk.
  CCreateImageProcessWnd(QWidget* owner, int diskNumber, uint64_t startSector, uint64_t sectorCount,
                         QString outputPath);
  ~CCreateImageProcessWnd() override;

  bool Create();
  // How the copy ended: a named status, kErrorSuccess once it is done.
  int status() const { return worker_ ? worker_->status() : kErrorInvalidParameter; }

 protected:
  void OnWindowInit() override;
  void OnEscape() override { OnCloseButton(); }  // asks first
  void OnCloseButton() override;

 private:
  int diskNumber_;
  uint64_t startSector_;
  uint64_t sectorCount_;
  QString outputPath_;
  std::unique_ptr<ImageWorker> worker_;
  QLabel* stage_ = nullptr;
  QLabel* percent_ = nullptr;
  QLabel* time_ = nullptr;
  QLabel* sectors_ = nullptr;
  QProgressBar* progress_ = nullptr;
};

}  // namespace pellmoor::app
