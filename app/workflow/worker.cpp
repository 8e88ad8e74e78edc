#include "app/workflow/worker.h"

namespace pellmoor::app {

Worker::~Worker() {
  if (thread_.joinable()) {
    gate_.RequestCancel();
    thread_.join();
  }
}

void Worker::Start() {
  if (thread_.joinable()) return;
  thread_ = std::thread([this] {
    Run();
    gate_.MarkFinished();
    emit Done();
  });
}

}  // namespace pellmoor::app
