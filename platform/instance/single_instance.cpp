#include "platform/instance/single_instance.h"

#include <unistd.h>

#include <chrono>
#include <thread>

#include <QByteArray>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QString>

namespace qv519 {

namespace {

constexpr int kConnectAttempts = 10;
constexpr int kConnectWaitMs = 200;
constexpr int kRetryPauseMs = 100;
constexpr int kWriteWaitMs = 1000;
constexpr qsizetype kMaxMessageSize = 64;

QString InstanceDirectory(const std::string& requested) {
    if (!requested.empty())
        return QString::fromStdString(requested);
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty())
        return runtime;
    return QDir::tempPath() + QStringLiteral("/QV519-%1").arg(::getuid());
}

// Sends "show" to a running copy; false when none answers.
bool SendShow(const QString& socketPath) {
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(kConnectWaitMs))
        return false;
    socket.write(QByteArray(kShowMessage) + '\n');
    const bool sent = socket.waitForBytesWritten(kWriteWaitMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(kWriteWaitMs);
    return sent;
}

}  // namespace

struct SingleInstance::Impl {
    QString directory;
    QString socketPath;
    QString lockPath;
    std::unique_ptr<QLockFile> lock;
    std::unique_ptr<QLocalServer> server;
    std::function<void()> onShow;

    void Listen() {
        // Whatever socket is left there belongs to no live copy: we hold the lock.
        QLocalServer::removeServer(socketPath);
        server = std::make_unique<QLocalServer>();
        server->setSocketOptions(QLocalServer::UserAccessOption);
        if (!server->listen(socketPath))
            return;  // runs on without being reachable by later starts
        QObject::connect(server.get(), &QLocalServer::newConnection, server.get(),
                         [this] { Accept(); });
    }

    void Accept() {
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket,
                             [this, socket] { Read(socket); });
            if (socket->bytesAvailable() > 0)
                Read(socket);
        }
    }

    void Read(QLocalSocket* socket) {
        while (socket->canReadLine()) {
            const QByteArray line = socket->readLine(kMaxMessageSize).trimmed();
            if (line == kShowMessage && onShow)
                onShow();
        }
        // Only short lines are expected; anything else is dropped.
        if (socket->bytesAvailable() > kMaxMessageSize)
            socket->abort();
    }
};

SingleInstance::SingleInstance(std::string directory) : impl_(std::make_unique<Impl>()) {
    impl_->directory = InstanceDirectory(directory);
    impl_->socketPath = impl_->directory + QStringLiteral("/QV519.instance");
    impl_->lockPath = impl_->directory + QStringLiteral("/QV519.lock");
}

SingleInstance::~SingleInstance() {
    if (impl_->server)
        impl_->server->close();  // removes the socket file
    if (impl_->lock)
        impl_->lock->unlock();
}

SingleInstance::Outcome SingleInstance::Claim(std::function<void()> onShow) {
    impl_->onShow = std::move(onShow);
    QDir().mkpath(impl_->directory);
    impl_->lock = std::make_unique<QLockFile>(impl_->lockPath);
    // A lock whose owner process is gone is removed and taken.
    if (impl_->lock->tryLock(0)) {
        impl_->Listen();
        return INSTANCE_FIRST;
    }
    if (impl_->lock->error() != QLockFile::LockFailedError) {
        // No lock possible here: the socket alone decides.
        impl_->lock.reset();
        if (SendShow(impl_->socketPath))
            return INSTANCE_SECOND;
        impl_->Listen();
        return INSTANCE_FIRST;
    }
    // Another copy holds the lock. It listens right after taking it, so give it a moment.
    for (int attempt = 0; attempt < kConnectAttempts; ++attempt) {
        if (SendShow(impl_->socketPath))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(kRetryPauseMs));
    }
    impl_->lock.reset();
    return INSTANCE_SECOND;
}

std::string SingleInstance::socketPath() const {
    return impl_->socketPath.toStdString();
}

std::string SingleInstance::lockPath() const {
    return impl_->lockPath.toStdString();
}

}  // namespace qv519
