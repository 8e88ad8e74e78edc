/*
 * Keeps one running copy per user. It uses a lock file and a local socket, both named after the
 * program name and the user id, in the runtime folder. Acquire takes the lock and, if it gets it,
 * listens on the socket and emits raiseRequested when a later copy sends "raise". A copy that
 * fails Acquire can call AskFirstToRaise to send that request.
 */
#include "ui/single_instance.h"

#include <unistd.h>

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace pellmoor::ui {

namespace {
constexpr char kRaiseRequest[] = "raise\n";
}

CSingleInstance::CSingleInstance(const QString& name, const QString& runtimeFolder) {
  QString folder = runtimeFolder;
  if (folder.isEmpty()) folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (folder.isEmpty()) folder = QDir::tempPath();
  // Name "app" for user id 1000 gives "app-1000.lock" and "app-1000.socket".
  const QString unique = QString("%1-%2").arg(name).arg(::getuid());
  lockPath_ = folder + "/" + unique + ".lock";
  // Local sockets live in the same folder, so that two users never meet.
  serverName_ = folder + "/" + unique + ".socket";
}

CSingleInstance::~CSingleInstance() = default;

bool CSingleInstance::Acquire() {
  lock_ = std::make_unique<QLockFile>(lockPath_);
  // A lock left by a crashed copy is stale (its process is gone) and is taken over.
  lock_->setStaleLockTime(0);
  // A timeout of 0 makes tryLock return at once instead of waiting for the other copy.
  if (!lock_->tryLock(0)) {
    lock_.reset();
    return false;
  }
  // Removes a socket file left by a crashed copy, which would otherwise make listen fail.
  QLocalServer::removeServer(serverName_);
  server_ = new QLocalServer(this);
  // Only the same user may connect to the socket.
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  connect(server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
      connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        if (socket->readAll().startsWith("raise")) emit raiseRequested();
        // Each connection is answered once and then dropped; the disconnected connection deletes
        // the socket later.
        socket->disconnectFromServer();
      });
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    }
  });
  server_->listen(serverName_);
  return true;
}

bool CSingleInstance::AskFirstToRaise(int timeoutMs) {
  QLocalSocket socket;
  socket.connectToServer(serverName_);
  // False when no first copy is listening within the timeout.
  if (!socket.waitForConnected(timeoutMs)) return false;
  socket.write(kRaiseRequest);
  return socket.waitForBytesWritten(timeoutMs);
}

}  // namespace pellmoor::ui
