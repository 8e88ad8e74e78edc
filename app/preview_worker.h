#pragma once
// The preview window's worker: reads the selected file through its engine
// and prepares what the box will show (a document's text, a PDF page, an
// archive's listing). The players of the previous preview are ended first:
// one preview at a time.

#include <QObject>

#include "app/preview_wnd.h"
#include "app/workflow/progress_gate.h"
#include "app/workflow/worker.h"
#include "preview/document_view.h"

namespace pellmoor {
class PreviewPlayers;
}

namespace pellmoor::app {

class PreviewWorker : public Worker {
  Q_OBJECT

 public:
  PreviewWorker(CPreviewWnd* state, IFileRecoveryParse* engine, PreviewPlayers* players, PreviewTools tools,
                QObject* parent = nullptr);
  ~PreviewWorker() override;

  int TakePercent() { return percent_.Take(); }

 signals:
  void PercentPosted();

 protected:
  void Run() override;

 private:
  static int OnProgress(void* context, int percent, int status);

  CPreviewWnd* state_;
  IFileRecoveryParse* engine_;
  PreviewPlayers* players_;
  PreviewTools tools_;
  LatestValue<int> percent_;
};

}  // namespace pellmoor::app
