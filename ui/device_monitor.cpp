/*
 * Turns udev block-device events into Qt signals. Start opens a netlink monitor filtered to the
 * block subsystem and hands its socket to a QSocketNotifier, so the event loop calls OnReadable
 * when events are waiting. Signals come only after a successful Start, and the destructor releases
 * whatever Start created.
 */
#include "ui/device_monitor.h"

#include <libudev.h>

#include <QSocketNotifier>
#include <cstring>

namespace pellmoor::ui {

CDeviceMonitor::CDeviceMonitor(QObject* parent) : QObject(parent) {}

CDeviceMonitor::~CDeviceMonitor() {
  delete notifier_;
  if (monitor_) udev_monitor_unref(monitor_);
  if (udev_) udev_unref(udev_);
}

bool CDeviceMonitor::Start() {
  // A second call keeps the monitor that is already running.
  if (monitor_) return true;
  udev_ = udev_new();
  if (!udev_) return false;
  monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
  if (!monitor_ || udev_monitor_filter_add_match_subsystem_devtype(monitor_, "block", nullptr) < 0 ||
      udev_monitor_enable_receiving(monitor_) < 0) {
    // Only the monitor is released here; udev_ stays set and is freed by the destructor.
    if (monitor_) udev_monitor_unref(monitor_);
    monitor_ = nullptr;
    return false;
  }
  notifier_ = new QSocketNotifier(udev_monitor_get_fd(monitor_), QSocketNotifier::Read);
  connect(notifier_, &QSocketNotifier::activated, this, &CDeviceMonitor::OnReadable);
  return true;
}

void CDeviceMonitor::OnReadable() {
  // Drains every queued event in one wake-up, looping until no device is returned.
  while (udev_device* device = udev_monitor_receive_device(monitor_)) {
    const char* action = udev_device_get_action(device);
    if (action && std::strcmp(action, "add") == 0) emit deviceArrived();
    else if (action && std::strcmp(action, "remove") == 0) emit deviceRemoved();
    else if (action && std::strcmp(action, "change") == 0) emit deviceArrived();  // media inserted
    udev_device_unref(device);
  }
}

}  // namespace pellmoor::ui
