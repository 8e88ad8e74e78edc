/*
 * Runs the image-copy popup. Create loads the skin layout and looks up the labels and the progress
 * bar. OnWindowInit then writes the starting texts and starts an ImageWorker. Its progress signal
 * refreshes the percent, time and sector labels, and its Done signal closes the window with a
 * result taken from the worker's final status. The close button and Escape do not close the window
 * directly; they only ask the worker to stop, and the window closes when Done arrives.
 */
#include "app/create_image_process_wnd.h"

#include <QLabel>
#include <QProgressBar>

#include "app/progress_texts.h"
#include "platform/os_error.h"

namespace pellmoor::app {

CCreateImageProcessWnd::CCreateImageProcessWnd(QWidget* owner, int diskNumber, uint64_t startSector,
                                               uint64_t sectorCount, QString outputPath)
    : CPopUpWnd(owner), diskNumber_(diskNumber), startSector_(startSector), sectorCount_(sectorCount),
      outputPath_(std::move(outputPath)) {}

CCreateImageProcessWnd::~CCreateImageProcessWnd() = default;

bool CCreateImageProcessWnd::Create() {
  // When this fails, every control pointer stays null.
  if (!CPopUpWnd::Create("xml/CreateImageProcessWnd.xml", "CreateImageWnd", 450, 250)) return false;
  stage_ = FindControl<QLabel>("stage");
  percent_ = FindControl<QLabel>("percent");
  time_ = FindControl<QLabel>("time");
  sectors_ = FindControl<QLabel>("sectors");
  progress_ = FindControl<QProgressBar>("progress");
  return true;
}

void CCreateImageProcessWnd::OnWindowInit() {
  stage_->setText(Msg("MSG0302") + QLatin1Char(' ') + outputPath_);
  stage_->setToolTip(outputPath_);
  percent_->setText(PercentText("MSG0301", 0));
  time_->setText(Msg("MSG0304"));
  // The worker is created here, not in the constructor, so status() reports kErrorInvalidParameter
  // until the window has been initialised.
  worker_ = std::make_unique<ImageWorker>(diskNumber_, startSector_, sectorCount_, outputPath_.toStdString());
  // The signal carries no data; the handler takes the progress snapshot from the worker itself, on
  // the window's thread.
  connect(worker_.get(), &ImageWorker::ProgressPosted, this, [this] {
    const ImageProgress p = worker_->TakeProgress();
    ShowPercent(percent_, progress_, "MSG0301", p.percent);
    time_->setText(TimeLeftText(p.secondsLeft, "MSG0304", "MSG0305"));
    sectors_->setText(QStringLiteral("%1 %2 / %3").arg(Msg("MSG0303")).arg(p.sectorsDone).arg(p.sectorsTotal));
  });
  connect(worker_.get(), &Worker::Done, this, [this] {
    const int status = worker_->status();
    Close(status == kErrorSuccess ? ui::kResultOk : status == kStatusCancelled ? ui::kResultCancel : ui::kResultFailed);
  });
  worker_->Start();
}

void CCreateImageProcessWnd::OnCloseButton() {
  // The worker ends the window once the copy has stopped (result 2).
  if (worker_) AskToStop(*worker_, "MSG0306", "MSG1240", "MSG1241");
}

}  // namespace pellmoor::app
