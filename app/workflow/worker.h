#pragma once
// The thread of a progress window. The window owns the worker and the gate;
// Run() goes on its own thread and talks to the window only by signals (queued
// to the UI thread) and the gate. The thread is joined when the worker goes,
// so a window can never be destroyed under a running worker.

#include <QObject>
#include <thread>

#include "app/workflow/progress_gate.h"

namespace pellmoor::app {

class Worker : public QObject {
  Q_OBJECT

 public:
  explicit Worker(QObject* parent = nullptr) : QObject(parent) {}
  ~Worker() override;

  void Start();
  ProgressGate& gate() { return gate_; }

 signals:
  // Run() has returned; the gate's finished flag is set.
  void Done();

 protected:
  virtual void Run() = 0;
  // For callbacks: true when the window asked to stop (waits while it asks).
  bool Stopping() { return gate_.CancelRequested(); }
  // For the destructor of a worker whose Run() uses its own members: those
  // go before ~Worker runs, so the thread must end first.
  void StopAndJoin();

 private:
  ProgressGate gate_;
  std::thread thread_;
};

}  // namespace pellmoor::app
