#pragma once
// The small window shown while a selected file is read for its preview. Its
// worker reads the file through its engine and prepares what the box will
// show; the window shows the progress. Closes with 1 when the data was read,
// 2 when the user stopped it. Stopping asks first (the cancel protocol), and
// Escape and the title bar's close button ask too.

#include <memory>

#include "app/popup_wnd.h"
#include "app/preview_worker.h"

class QLabel;
class QProgressBar;

namespace pellmoor::app {

class CPreviewProcessWnd : public CPopUpWnd {
  Q_OBJECT

 public:
  CPreviewProcessWnd(QWidget* owner, CPreviewWnd* state, IFileRecoveryParse* engine, PreviewPlayers* players,
                     const PreviewTools& tools);
  ~CPreviewProcessWnd() override;

  bool Create();

 protected:
  void OnWindowInit() override;
  void OnEscape() override { OnCloseButton(); }
  void OnCloseButton() override;

 private:
  void OnWorkerDone();

  CPreviewWnd* state_;
  IFileRecoveryParse* engine_;
  PreviewPlayers* players_;
  PreviewTools tools_;
  std::unique_ptr<PreviewWorker> worker_;
  bool asking_ = false;
  bool doneWhileAsking_ = false;
  QLabel* stage_ = nullptr;
  QLabel* percent_ = nullptr;
  QProgressBar* progress_ = nullptr;
};

}  // namespace pellmoor::app
