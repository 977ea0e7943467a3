#include "platform/instance_activation.h"

#include "platform/single_instance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

InstanceActivation::InstanceActivation(const QString& name, const QString& folder, QObject* parent)
    : QObject(parent),
      path_(QDir(InstanceFolder(folder)).filePath(name + QStringLiteral(".socket"))) {}

bool InstanceActivation::Listen(QString* problem) {
    if (!server_) {
        server_ = new QLocalServer(this);
        server_->setSocketOptions(QLocalServer::UserAccessOption);
        connect(server_, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket* peer = server_->nextPendingConnection()) {
                peer->disconnectFromServer();
                peer->deleteLater();
                emit requested();
            }
        });
    }
    // Only the lock's holder gets here, so a socket already there is a
    // crashed instance's.
    QLocalServer::removeServer(path_);
    if (server_->listen(path_))
        return true;
    if (problem)
        *problem = QStringLiteral("%1: %2").arg(path_, server_->errorString());
    return false;
}

bool InstanceActivation::Request(int timeoutMs) const {
    QLocalSocket socket;
    socket.connectToServer(path_);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.disconnectFromServer();
    return true;
}
