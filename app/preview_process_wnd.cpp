/*
 * Runs a PreviewWorker for one preview state and shows its progress until the worker finishes or
 * the user stops it. OnWindowInit names the file, starts the worker and passes each posted percent
 * to the label and bar. The worker's Done closes the window with cancel or OK, depending on the
 * state's readStatus. A close request while the worker runs goes through AskToStop, and a Done
 * that arrives during that question waits for the answer.
 */
#include "app/preview_process_wnd.h"

#include <QLabel>
#include <QProgressBar>
#include <cstring>

#include "app/progress_texts.h"
#include "platform/os_error.h"
#include "ui/language_manager.h"

namespace pellmoor::app {

CPreviewProcessWnd::CPreviewProcessWnd(QWidget* owner, CPreviewWnd* state, IFileRecoveryParse* engine,
                                       PreviewPlayers* players, const PreviewTools& tools)
    : CPopUpWnd(owner), state_(state), engine_(engine), players_(players), tools_(tools) {}

CPreviewProcessWnd::~CPreviewProcessWnd() = default;

bool CPreviewProcessWnd::Create() {
  if (!CPopUpWnd::Create("xml/PreviewProcessWnd.xml", "PreviewProcessWnd", 450, 250)) return false;
  stage_ = FindControl<QLabel>("stage");
  percent_ = FindControl<QLabel>("percent");
  progress_ = FindControl<QProgressBar>("progress");
  return stage_ && percent_ && progress_;
}

void CPreviewProcessWnd::OnWindowInit() {
  setWindowTitle(ui::CLanguageManager::GetText(ui::GetLanguageManager().GetSection("PreviewProcessWnd"), "title"));
  // The record's name is a fixed char array that need not end in a zero, so strnlen stops at
  // kRecordNameBytes.
  const QString name =
      QString::fromUtf8(state_->record.name, static_cast<qsizetype>(strnlen(state_->record.name, kRecordNameBytes)));
  if (auto* fileName = FindControl<QLabel>("FileName")) fileName->setText(name);
  stage_->setText(QStringLiteral("%1 %2").arg(Msg("MSG0902"), name));
  ShowPercent(percent_, progress_, "MSG0901", 0);
  worker_ = std::make_unique<PreviewWorker>(state_, engine_, players_, tools_);
  connect(worker_.get(), &PreviewWorker::PercentPosted, this, [this] {
    ShowPercent(percent_, progress_, "MSG0901", worker_->TakePercent());
  });
  // Queued, so OnWorkerDone always runs later from this window's event loop, never inside the
  // emitting call.
  connect(worker_.get(), &Worker::Done, this, &CPreviewProcessWnd::OnWorkerDone, Qt::QueuedConnection);
  worker_->Start();
}

void CPreviewProcessWnd::OnCloseButton() {
  // There is nothing to ask with no worker, with a question already open (a second Escape), or
  // after the worker has finished.
  if (!worker_ || asking_ || worker_->gate().Finished()) return;
  asking_ = true;
  // If the user stops, the window closes with cancel; if the user goes on, a Done that arrived
  // meanwhile is acted on now.
  const bool stopped = AskToStop(*worker_, "MSG0903", "MSG1242", "MSG1243");
  asking_ = false;
  if (stopped) Close(ui::kResultCancel);
  else if (doneWhileAsking_) OnWorkerDone();
}

void CPreviewProcessWnd::OnWorkerDone() {
  // The question is still open: its answer decides.
  if (asking_) {
    doneWhileAsking_ = true;
    return;
  }
  Close(state_->readStatus == kStatusCancelled ? ui::kResultCancel : ui::kResultOk);
}

}  // namespace pellmoor::app
