#pragma once
// Block devices coming and going, from udev's monitor socket, without blocking
// the window: the socket is watched by the event loop.

#include <QObject>

struct udev;
struct udev_monitor;
class QSocketNotifier;

namespace pellmoor::ui {

class CDeviceMonitor : public QObject {
  Q_OBJECT

 public:
  explicit CDeviceMonitor(QObject* parent = nullptr);
  ~CDeviceMonitor() override;

  // False when udev cannot be reached (no udev in a container): the list then
  // changes only when the user asks.
  bool Start();

 signals:
  void deviceArrived();
  void deviceRemoved();

 private:
  void OnReadable();

  struct udev* udev_ = nullptr;
  struct udev_monitor* monitor_ = nullptr;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace pellmoor::ui
