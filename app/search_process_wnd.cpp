/*
 * Runs the listing window. OnWindowInit starts a ListWorker over the targets with the filter,
 * shows each target's name and the percent as the worker posts them, and closes the window when
 * the listing ends. A finished listing closes with kResultOk and sets completed_; a stopped one
 * closes with kResultCancel. TakeResults then moves the worker's list out.
 */
#include "app/search_process_wnd.h"

#include <QLabel>
#include <QProgressBar>

#include "app/progress_texts.h"
#include "app/target_names.h"

namespace pellmoor::app {

CSearchProcessWnd::CSearchProcessWnd(QWidget* owner, std::vector<ScanTarget*> targets, std::u16string filter)
    : CPopUpWnd(owner), targets_(std::move(targets)), filter_(std::move(filter)) {}

CSearchProcessWnd::~CSearchProcessWnd() = default;

bool CSearchProcessWnd::Create() {
  if (!CPopUpWnd::Create("xml/SearchProcessWnd.xml", "SearchProcessWnd", 450, 220)) return false;
  stage_ = FindControl<QLabel>("stage");
  percent_ = FindControl<QLabel>("percent");
  progress_ = FindControl<QProgressBar>("progress");
  return true;
}

std::vector<FileEntryRecord> CSearchProcessWnd::TakeResults() {
  // The list is moved out of the worker, not copied, so it should be taken once, after the window
  // has closed.
  return worker_ ? std::move(worker_->results()) : std::vector<FileEntryRecord>();
}

void CSearchProcessWnd::OnWindowInit() {
  percent_->setText(PercentText("MSG1204", 0));
  worker_ = std::make_unique<ListWorker>(targets_, filter_);
  connect(worker_.get(), &ListWorker::StageChanged, this, [this](int index) {
    const ScanTarget& target = *targets_[static_cast<std::size_t>(index)];
    stage_->setText(Msg(target.isImage ? "MSG1203" : "MSG1201").arg(TargetDisplayName(target)));
  });
  connect(worker_.get(), &ListWorker::ProgressPosted, this, [this] {
    ShowPercent(percent_, progress_, "MSG1204", worker_->TakePercent());
  });
  connect(worker_.get(), &ListWorker::ListingFinished, this, [this] {
    // completed_ is false after a stop, so callers can tell a full listing from a partial one.
    completed_ = !worker_->cancelled();
    Close(worker_->cancelled() ? ui::kResultCancel : ui::kResultOk);
  });
  // A target without an engine ends the listing without a result.
  connect(worker_.get(), &Worker::Done, this, [this] {
    // An aborted listing also closes with kResultOk, but completed_ stays false, so completed() is
    // what tells it apart.
    if (worker_->aborted()) Close(ui::kResultOk);
  });
  worker_->Start();
}

void CSearchProcessWnd::OnCloseButton() {
  // Without a worker the button does nothing; Escape does nothing in this window at all.
  if (worker_) AskToStop(*worker_, "MSG1205", "MSG1236", "MSG1237");
}

}  // namespace pellmoor::app
