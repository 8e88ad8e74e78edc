/*
 * Runs the type listing over the targets in order on the worker thread, appending every target's
 * files to one result vector. Each engine has OnProgress as its list callback only during its own
 * ListByType call. A target without an engine ends Run at once without ListingFinished. A cancel
 * stops the loop but still sends ListingFinished.
 */
#include "app/workflow/list_worker.h"

#include "app/workflow/list_filter.h"
#include "platform/os_error.h"

namespace pellmoor::app {

ListWorker::ListWorker(std::vector<ScanTarget*> targets, const std::u16string& filter, QObject* parent)
    : Worker(parent), targets_(std::move(targets)), filter_(ConvertListFilter(filter)) {}

int ListWorker::OnProgress(void* context, int percent, int) {
  auto* self = static_cast<ListWorker*>(context);
  if (self->Stopping()) return kStatusCancelled;
  if (self->percent_.Post(percent)) emit self->ProgressPosted();
  return 0;
}

void ListWorker::Run() {
  for (std::size_t i = 0; i < targets_.size(); ++i) {
    ScanTarget& target = *targets_[i];
    if (!target.engine) {
      aborted_ = true;
      return;
    }
    // The stage signal goes out before listing starts, so the UI can name the target being listed.
    emit StageChanged(static_cast<int>(i));
    target.engine->SetListCallback(&ListWorker::OnProgress, this);
    const int status = target.engine->ListByType(filter_.c_str(), &results_);
    // Clearing the callback stops the engine from calling into this worker after its listing.
    target.engine->SetListCallback(nullptr, nullptr);
    if (status == kStatusCancelled) {
      cancelled_ = true;
      break;
    }
  }
  emit ListingFinished();
}

}  // namespace pellmoor::app
