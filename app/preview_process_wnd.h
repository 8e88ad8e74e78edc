#pragma once
// The small window shown while a selected file is read for its preview. A
// worker thread reads the file through its engine and prepares what the box
// will show (a document's text, a PDF page, an archive's listing); the window
// shows its progress. Closes with 1 when the data was read, 2 when the user
// stopped it. Stopping asks first, with the lock held, so the reading pauses
// at its next progress report until the user has answered.

#include <QString>
#include <atomic>
#include <mutex>
#include <thread>

#include "app/preview_wnd.h"
#include "preview/document_view.h"
#include "ui/window.h"

class QLabel;
class QProgressBar;

namespace pellmoor {
class PreviewPlayers;
}

namespace pellmoor::app {

class CPreviewProcessWnd : public ui::CWindowWnd {
  Q_OBJECT

 public:
  // The players are ended before the file is read: one preview at a time.
  CPreviewProcessWnd(QWidget* owner, CPreviewWnd* state, IFileRecoveryParse* engine, PreviewPlayers* players,
                     const PreviewTools& tools);
  ~CPreviewProcessWnd() override;

  bool Create();

 protected:
  void Notify(ui::TNotifyUI& msg) override;
  void OnEscape() override { AskToStop(); }
  void closeEvent(QCloseEvent* event) override;

 private:
  void Run();
  static int OnProgress(void* context, int percent, int status);
  void ShowPercent(int percent);
  void AskToStop();
  void OnWorkerDone();

  CPreviewWnd* state_;
  IFileRecoveryParse* engine_;
  PreviewPlayers* players_;
  PreviewTools tools_;
  QLabel* stage_ = nullptr;
  QLabel* percent_ = nullptr;
  QProgressBar* progress_ = nullptr;

  // Shared with the worker: the lock guards the cancel flag.
  std::mutex lock_;
  bool cancelRequested_ = false;
  std::atomic<bool> finished_{false};
  std::atomic<int> latestPercent_{-1};
  bool asking_ = false;
  bool doneWhileAsking_ = false;
  std::thread worker_;
};

}  // namespace pellmoor::app
