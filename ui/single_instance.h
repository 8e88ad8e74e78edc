#pragma once
// One running copy per user: a lock file in the runtime folder, and a local
// socket through which a second start asks the first to raise its window.

#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;

namespace pellmoor::ui {

class CSingleInstance : public QObject {
  Q_OBJECT

 public:
  // name: unique per program; the user's id is added, so each user has their own.
  explicit CSingleInstance(const QString& name, const QString& runtimeFolder = {});
  ~CSingleInstance() override;

  // True when this is the first copy; it then listens for later starts.
  bool Acquire();
  // From a later copy: asks the first to raise its window. False when the
  // first copy cannot be reached.
  bool AskFirstToRaise(int timeoutMs = 2000);

  QString LockPath() const { return lockPath_; }
  QString ServerName() const { return serverName_; }

 signals:
  void raiseRequested();

 private:
  QString lockPath_;
  QString serverName_;
  std::unique_ptr<QLockFile> lock_;
  QLocalServer* server_ = nullptr;
};

}  // namespace pellmoor::ui
