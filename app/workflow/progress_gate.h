#pragma once
// What a progress window and its worker share: one lock and two flags. The
// lock guards only the flags. The worker checks the cancel flag under the lock
// in every progress callback; the window holds the lock while its cancel
// question is open, so the work pauses at its next callback until the user
// has answered. Text updates never go through here: they are posted.

#include <QObject>
#include <atomic>
#include <functional>
#include <mutex>

namespace pellmoor::app {

class ProgressGate {
 public:
  // Worker side, in every callback: waits while a question is open.
  bool CancelRequested() {
    std::lock_guard<std::mutex> hold(lock_);
    return cancelRequested_;
  }
  void MarkFinished() { finished_.store(true, std::memory_order_release); }
  bool Finished() const { return finished_.load(std::memory_order_acquire); }

  // UI side: asks `question` with the lock held; on yes the worker is told to
  // stop. Returns the answer.
  bool AskCancel(const std::function<bool()>& question) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!question()) return false;
    cancelRequested_ = true;
    return true;
  }
  // Cancels without asking (the window is going away).
  void RequestCancel() {
    std::lock_guard<std::mutex> hold(lock_);
    cancelRequested_ = true;
  }

 private:
  std::mutex lock_;
  bool cancelRequested_ = false;
  std::atomic<bool> finished_{false};
};

// Runs the event loop until the worker has finished, looking every 50 ms, so
// that posted updates and the worker's last messages still arrive.
void WaitForWorker(const ProgressGate& gate);

// The newest value a worker posted, taken by the UI thread. A worker posts
// often; the UI thread is woken only once per value it has not yet taken, so
// a fast engine cannot flood the event queue.
template <typename T>
class LatestValue {
 public:
  // True when the UI thread must be woken for it.
  bool Post(const T& value) {
    std::lock_guard<std::mutex> hold(lock_);
    value_ = value;
    const bool wake = !pending_;
    pending_ = true;
    return wake;
  }
  T Take() {
    std::lock_guard<std::mutex> hold(lock_);
    pending_ = false;
    return value_;
  }

 private:
  std::mutex lock_;
  T value_{};
  bool pending_ = false;
};

}  // namespace pellmoor::app
