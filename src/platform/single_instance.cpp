#include "platform/single_instance.h"

#include "platform/system_error.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A folder of the temporary folder's that only this user can write, made
// when missing; empty when the name is taken by anything else (another
// user's folder, a link), which is never used.
QString PrivateTemporaryFolder() {
    const QString folder =
        QDir(QDir::tempPath()).filePath(QStringLiteral("quillaby-%1").arg(::geteuid()));
    const QByteArray path = QFile::encodeName(folder);
    ::mkdir(path.constData(), 0700);
    struct stat st;
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & 077) != 0)
        return QString();
    return folder;
}

} // namespace

QString InstanceFolder(const QString& given) {
    if (!given.isEmpty())
        return given;
    // The runtime folder is the user's alone (Qt makes sure of it, or gives
    // none); the shared temporary folder is not: another user could hold a
    // lock there that keeps the window from starting.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? PrivateTemporaryFolder() : runtime;
}

SingleInstance::SingleInstance(const QString& name, const QString& folderGiven) {
    const QString folder = InstanceFolder(folderGiven);
    if (folder.isEmpty()) {
        problem_ = QStringLiteral("no folder of this user's own for the instance lock");
        return;
    }
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(name + QStringLiteral(".lock"));
    // O_NONBLOCK: a FIFO in its place must not hold the start up.
    fd_.Reset(::open(QFile::encodeName(path).constData(),
                     O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600));
    if (!fd_.IsOpen()) {
        problem_ = QStringLiteral("%1: %2").arg(path, SystemErrorText(errno));
        return;
    }
    // Someone else's file is no lock of ours.
    struct stat st;
    if (::fstat(fd_.Get(), &st) != 0 || st.st_uid != ::geteuid() || !S_ISREG(st.st_mode)) {
        problem_ = QStringLiteral("%1: not a file of this user's own").arg(path);
        fd_.Reset();
        return;
    }
    if (::flock(fd_.Get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            first_ = false;
        } else {
            problem_ = QStringLiteral("%1: %2").arg(path, SystemErrorText(errno));
        }
        fd_.Reset();
        return;
    }
    // The owner's process number, for people looking; nobody reads it back.
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    if (::ftruncate(fd_.Get(), 0) == 0) {
        [[maybe_unused]] const ssize_t written =
            ::write(fd_.Get(), pid.constData(), size_t(pid.size()));
    }
}

SingleInstance::~SingleInstance() = default;
