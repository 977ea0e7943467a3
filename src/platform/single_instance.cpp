#include "platform/single_instance.h"

#include "platform/system_error.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

QString InstanceFolder(const QString& given) {
    QString folder = given;
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder;
}

SingleInstance::SingleInstance(const QString& name, const QString& folderGiven) {
    const QString folder = InstanceFolder(folderGiven);
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(name + QStringLiteral(".lock"));
    // O_NONBLOCK: a FIFO in its place must not hold the start up.
    fd_ = ::open(QFile::encodeName(path).constData(),
                 O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd_ < 0) {
        problem_ = QStringLiteral("%1: %2").arg(path, SystemErrorText(errno));
        return;
    }
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            first_ = false;
        } else {
            problem_ = QStringLiteral("%1: %2").arg(path, SystemErrorText(errno));
        }
        ::close(fd_);
        fd_ = -1;
        return;
    }
    // The owner's process number, for people looking; nobody reads it back.
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    if (::ftruncate(fd_, 0) == 0) {
        [[maybe_unused]] const ssize_t written = ::write(fd_, pid.constData(), size_t(pid.size()));
    }
}

SingleInstance::~SingleInstance() {
    if (fd_ >= 0)
        ::close(fd_);
}
