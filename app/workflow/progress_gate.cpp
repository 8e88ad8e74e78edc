/*
 * Waits in a nested event loop, checking the gate's finished flag every 50 ms, so posted signals
 * keep running meanwhile.
 */
#include "app/workflow/progress_gate.h"

#include <QEventLoop>
#include <QTimer>

namespace pellmoor::app {

void WaitForWorker(const ProgressGate& gate) {
  if (gate.Finished()) return;
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (gate.Finished()) loop.quit();
  });
  poll.start(50);
  loop.exec();
}

}  // namespace pellmoor::app
