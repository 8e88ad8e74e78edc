/*
 * Runs the scan window. Create loads the layout and finds the labels, and it must come before
 * OnWindowInit, which uses them. OnWindowInit makes the ScanWorker, connects its signals to the
 * stage and progress display and to closing the window, and starts it. Progress is pulled from the
 * worker with TakeProgress each time it posts. Pressing close only asks the worker to stop; the
 * worker's finish signal then closes the window.
 */
#include "app/scan_process_wnd.h"

#include <QLabel>
#include <QProgressBar>

#include "app/progress_texts.h"
#include "app/target_names.h"
#include "ui/message_box.h"
#include "ui/skin_text.h"

namespace pellmoor::app {

CScanProcessWnd::CScanProcessWnd(QWidget* owner, std::vector<ScanTarget*> targets, pellmoor::ScanMode mode)
    : CPopUpWnd(owner), targets_(std::move(targets)), mode_(mode) {}

CScanProcessWnd::~CScanProcessWnd() = default;

bool CScanProcessWnd::Create() {
  if (!CPopUpWnd::Create("xml/ScanProcessWnd.xml", "ScanWnd", 450, 250)) return false;
  stage_ = FindControl<QLabel>("stage");
  percent_ = FindControl<QLabel>("percent");
  time_ = FindControl<QLabel>("time");
  sectors_ = FindControl<QLabel>("sectors");
  totalFiles_ = FindControl<QLabel>("totalfile");
  progress_ = FindControl<QProgressBar>("progress");
  // Hidden until a progress post reports a sector total.
  sectors_->hide();
  totalFiles_->hide();
  return true;
}

const std::vector<std::u16string>& CScanProcessWnd::historyFolders() const {
  // Before OnWindowInit there is no worker, so a static empty list is returned and the reference
  // stays valid.
  static const std::vector<std::u16string> none;
  return worker_ ? worker_->historyFolders() : none;
}

void CScanProcessWnd::OnWindowInit() {
  percent_->setText(PercentText("MSG0704", 0));
  time_->setText(Msg("MSG0705"));
  worker_ = std::make_unique<ScanWorker>(targets_, mode_);
  connect(worker_.get(), &ScanWorker::StageChanged, this, &CScanProcessWnd::ShowStage);
  connect(worker_.get(), &ScanWorker::ProgressPosted, this, &CScanProcessWnd::ShowProgress);
  // An engine failure closes the window with kResultFailed, a finished scan with kResultOk.
  connect(worker_.get(), &ScanWorker::EngineFailed, this, [this] { Close(ui::kResultFailed); });
  connect(worker_.get(), &ScanWorker::ScanFinished, this, [this] { Close(ui::kResultOk); });
  // Asked over the scan window (hiding a modal window would end it).
  worker_->SetResumeQuestion(
      [this] { return !ui::ConfirmAction(this, Msg("MSG1206"), Msg("MSG1239"), Msg("MSG1238")); });
  worker_->Start();
}

void CScanProcessWnd::ShowStage(int targetIndex) {
  // targetIndex comes from the worker's StageChanged and indexes the targets given to the
  // constructor; it is not range checked here.
  const ScanTarget& target = *targets_[static_cast<std::size_t>(targetIndex)];
  const QString name = TargetDisplayName(target);
  // Image targets put the name after the MSG0703 text; disk targets fill it into MSG0701's
  // placeholder.
  stage_->setText(target.isImage ? Msg("MSG0703") + QLatin1Char(' ') + name : Msg("MSG0701").arg(name));
}

void CScanProcessWnd::ShowProgress() {
  const ScanProgress p = worker_->TakeProgress();
  time_->setText(TimeLeftText(p.secondsLeft, "MSG0705", "MSG0708"));
  ShowPercent(percent_, progress_, "MSG0704", p.percent);
  // Kept so that lastPercent() still holds where the scan stood once the window has closed.
  lastPercent_ = p.percent;
  // Quick engines count no sectors: then neither line is shown.
  const bool counted = p.sectorsTotal != 0;
  sectors_->setVisible(counted);
  totalFiles_->setVisible(counted);
  if (counted) {
    // For example, 1200 sectors done of 5000 gives the MSG0706 text followed by "1200 / 5000".
    sectors_->setText(QStringLiteral("%1 %2 / %3").arg(Msg("MSG0706")).arg(p.sectorsDone).arg(p.sectorsTotal));
    totalFiles_->setText(QStringLiteral("%1 %2").arg(Msg("MSG0707")).arg(p.filesFound));
  }
}

void CScanProcessWnd::OnCloseButton() {
  // The worker ends the window itself once it has stopped (result 1).
  if (worker_) AskToStop(*worker_, "MSG0709", "MSG1232", "MSG1233");
}

}  // namespace pellmoor::app
