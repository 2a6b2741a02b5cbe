#include "KvqDialogMode.h"

#include <dlfcn.h>

#include <QApplication>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <cstdlib>
#include <memory>

#include "CMainDlg.h"
#include "KvqDialogIds.h"
#include "KvqDisplay.h"

namespace {

constexpr int kRaiseTimeoutMs = 2000;

// The X11 client handshake through the toolkit's own X library, loaded only for this test, so a
// display that refuses us gives the usage rather than an abort in the toolkit.
bool x11HandshakeSucceeds() {
  void* xcb = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
  if (!xcb) return false;
  using Connect = void* (*)(const char*, int*);
  using HasError = int (*)(void*);
  using Disconnect = void (*)(void*);
  const auto connect = reinterpret_cast<Connect>(dlsym(xcb, "xcb_connect"));
  const auto hasError = reinterpret_cast<HasError>(dlsym(xcb, "xcb_connection_has_error"));
  const auto disconnect = reinterpret_cast<Disconnect>(dlsym(xcb, "xcb_disconnect"));
  bool ok = false;
  if (connect && hasError && disconnect) {
    void* connection = connect(nullptr, nullptr);
    ok = connection && hasError(connection) == 0;
    if (connection) disconnect(connection);
  }
  dlclose(xcb);
  return ok;
}

// One window per user: the first start holds the lock file and listens on the socket; later
// starts ask it to come to the front.
class SingleInstance {
 public:
  SingleInstance() {
    const QString folder = QString::fromStdString(kvqRuntimeFolder());
    socketPath_ = folder + QLatin1Char('/') + QString::fromUtf8(kvqSingleInstanceName);
    lock_ = std::make_unique<QLockFile>(socketPath_ + QStringLiteral(".lock"));
    lock_->setStaleLockTime(0);  // a lock whose process is gone is taken over
  }

  // True for the first instance, which then listens for the others. A lock that cannot be made
  // at all (a runtime folder the user may not write) is no other instance: the window runs, as
  // the only one this start can know of, rather than ending without a window or a word.
  bool acquire(CMainDlg& window) {
    if (!lock_->tryLock(0)) return lock_->error() != QLockFile::LockFailedError;
    QLocalServer::removeServer(socketPath_);  // left by a first instance that died
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    QObject::connect(&server_, &QLocalServer::newConnection, &window, [this, &window] {
      while (QLocalSocket* client = server_.nextPendingConnection()) {
        QObject::connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        window.showNormal();
        window.raise();
        window.activateWindow();
        // The title tells the asking start whom it reached.
        client->write(window.windowTitle().toUtf8() + "\n");
        client->flush();
        client->disconnectFromServer();
      }
    });
    server_.listen(socketPath_);
    return true;
  }

  // Asks the running window to show itself; false when none answers.
  bool raiseFirst() {
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    if (!socket.waitForConnected(kRaiseTimeoutMs)) return false;
    return socket.waitForReadyRead(kRaiseTimeoutMs) && socket.canReadLine();
  }

 private:
  QString socketPath_;
  std::unique_ptr<QLockFile> lock_;
  QLocalServer server_;
};

}  // namespace

std::string kvqRuntimeFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime == '/' && QDir(QString::fromLocal8Bit(runtime)).exists())
    return runtime;
  return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation).toStdString();
}

bool kvqDisplayOpens() {
  if (!kvqDisplayReachable()) return false;
  const char* x11 = std::getenv("DISPLAY");
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  const bool x11Platform = !platform || !*platform || QByteArray(platform).startsWith("xcb");
  return !(x11 && *x11 && x11Platform) || x11HandshakeSucceeds();
}

std::optional<int> runDialogMode(int& argc, char** argv) {
  if (!kvqDisplayOpens()) return std::nullopt;
  QApplication application(argc, argv);
  CMainDlg window;
  SingleInstance instance;
  if (!instance.acquire(window)) {
    instance.raiseFirst();
    return 0;
  }
  window.show();
  application.exec();
  // The window's close is how a user ends it, never a failure: 0, where a Windows message loop
  // would hand on the code of the quit its close posted.
  return 0;
}
