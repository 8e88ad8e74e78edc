/*
 * Starts Run() on one thread that marks the gate finished and emits Done; stopping requests
 * cancel, then joins.
 */
#include "app/workflow/worker.h"

namespace pellmoor::app {

Worker::~Worker() { StopAndJoin(); }

void Worker::StopAndJoin() {
  if (!thread_.joinable()) return;
  gate_.RequestCancel();
  thread_.join();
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
