#include "app/disk_access.h"

#include <QEventLoop>
#include <QMetaObject>
#include <atomic>
#include <thread>

#include "platform/udisks_access.h"

namespace pellmoor::app {

int AskToReadDisk(const std::string& devicePath) {
  QEventLoop loop;
  std::atomic<int> answer{0};
  std::thread asker([&] {
    answer = AskUdisksToReadDevice(devicePath);
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  // Clicks wait until the answer is in; painting goes on.
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  asker.join();
  return answer;
}

}  // namespace pellmoor::app
