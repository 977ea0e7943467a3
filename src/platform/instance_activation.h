#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

// Lets a second start of the program bring the running one forward: the
// running instance listens on a local socket beside its lock, which only the
// user can reach; a second start connects and is done. A connection is the
// whole request: nothing is read from it.
class InstanceActivation : public QObject {
    Q_OBJECT
public:
    // `folder`: see InstanceFolder.
    explicit InstanceActivation(const QString& name, const QString& folder = QString(),
                                QObject* parent = nullptr);

    // The running instance, which holds the lock: takes over a socket a
    // crashed instance left behind. False, with the reason, when it cannot.
    bool Listen(QString* problem = nullptr);
    // A second start: false when no instance answered in time.
    bool Request(int timeoutMs = 1000) const;

signals:
    void requested();

private:
    QString path_;
    QLocalServer* server_ = nullptr;
};
