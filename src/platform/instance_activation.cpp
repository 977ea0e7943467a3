/*
 * Passes a wake-up between two processes over a local socket whose path both work out from the
 * same name and folder. The listening side turns a connection into the requested signal; the other
 * side connects and hangs up without sending a byte.
 */
#include "platform/instance_activation.h"

#include "platform/single_instance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

namespace {

// The socket's path, or nothing where the user has no folder of their own.
QString SocketPath(const QString& name, const QString& folderGiven) {
    const QString folder = InstanceFolder(folderGiven);
    return folder.isEmpty() ? QString() : QDir(folder).filePath(name + QStringLiteral(".socket"));
}

} // namespace

InstanceActivation::InstanceActivation(const QString& name, const QString& folder, QObject* parent)
    : QObject(parent), path_(SocketPath(name, folder)) {}

bool InstanceActivation::Listen(QString* problem) {
    if (path_.isEmpty()) {
        if (problem)
            *problem = QStringLiteral("no folder of this user's own for the activation socket");
        return false;
    }
    // Made once, so that a Listen tried again after a failure does not connect the signal twice.
    if (!server_) {
        server_ = new QLocalServer(this);
        server_->setSocketOptions(QLocalServer::UserAccessOption);
        connect(server_, &QLocalServer::newConnection, this, [this] {
            // One newConnection may stand for several waiting peers, so the queue is emptied; each
            // peer gives its own signal.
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
    if (path_.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(path_);
    // Blocks until connected or timed out, so a second start needs no running event loop.
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.disconnectFromServer();
    return true;
}
