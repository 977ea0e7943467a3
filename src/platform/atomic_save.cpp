#include "platform/atomic_save.h"

#include "platform/system_error.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QRandomGenerator>
#include <cerrno>
#include <exception>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Writes straight to a file descriptor with no buffer of its own, so that
// every byte's fate is known when write() returns: a full disk or a file
// size limit fails the write that meets it, never a flush after the fact.
// (QSaveFile's last flush could fail unseen and the short file was renamed
// over the good one.)
class UnbufferedFileWriter : public QIODevice {
public:
    explicit UnbufferedFileWriter(int fd) : fd_(fd) {
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }
    int LastErrno() const { return errno_; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 length) override {
        qint64 done = 0;
        while (done < length) {
            const ssize_t n = ::write(fd_, data + done, size_t(length - done));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                Failed(errno);
                return -1;
            }
            done += n;
        }
        return done;
    }

private:
    void Failed(int code) {
        errno_ = code;
        setErrorString(SystemErrorText(code));
    }
    int fd_;
    int errno_ = 0;
};

// A new file beside `path` that no one else has: ".NAME.XXXXXX".
int CreateTemporaryBeside(const QString& path, QByteArray* tempName) {
    const QFileInfo target(path);
    const QByteArray prefix = QFile::encodeName(target.absolutePath()) + "/." +
                              QFile::encodeName(target.fileName()) + ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        *tempName = prefix + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        // 0666 less the umask, as any new file gets.
        const int fd = ::open(tempName->constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

void SyncFolderOf(const QByteArray& file) {
    const qsizetype slash = file.lastIndexOf('/');
    const QByteArray folder = slash <= 0 ? QByteArray("/") : file.left(slash);
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd); // best effort: the data itself is already on disk
        ::close(fd);
    }
}

} // namespace

bool SaveAtomically(const QString& given, const std::function<bool(QIODevice&)>& write,
                    QString* error) {
    auto fail = [&](const QString& why) {
        if (error)
            *error = QStringLiteral("Cannot write %1: %2").arg(QFileInfo(given).fileName(), why);
        return false;
    };
    // A link is kept: the file it points to is the one replaced.
    const QFileInfo givenInfo(given);
    const QString path = givenInfo.isSymLink() ? givenInfo.symLinkTarget() : given;
    QByteArray tempName;
    const int fd = CreateTemporaryBeside(path, &tempName);
    if (fd < 0)
        return fail(SystemErrorText(errno));
    // From here every way out but the rename removes the temporary file.
    auto abandon = [&](const QString& why) {
        ::close(fd);
        ::unlink(tempName.constData());
        return fail(why);
    };

    UnbufferedFileWriter device(fd);
    bool ok = false;
    try {
        ok = write(device);
    } catch (const std::exception& e) {
        return abandon(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        return abandon(QStringLiteral("write abandoned"));
    }
    if (!ok)
        return abandon(device.LastErrno() ? SystemErrorText(device.LastErrno())
                                          : QStringLiteral("write abandoned"));
    // The replacement keeps the permissions of the file it replaces.
    struct stat old;
    if (::stat(QFile::encodeName(path).constData(), &old) == 0 && S_ISREG(old.st_mode))
        ::fchmod(fd, old.st_mode & 07777);
    if (::fsync(fd) != 0)
        return abandon(SystemErrorText(errno));
    if (::close(fd) != 0) {
        const int code = errno;
        ::unlink(tempName.constData());
        return fail(SystemErrorText(code));
    }
    if (::rename(tempName.constData(), QFile::encodeName(path).constData()) != 0) {
        const int code = errno;
        ::unlink(tempName.constData());
        return fail(SystemErrorText(code));
    }
    SyncFolderOf(tempName);
    return true;
}

bool SaveAtomically(const QString& path, const QByteArray& content, QString* error) {
    return SaveAtomically(
        path, [&](QIODevice& dev) { return dev.write(content) == content.size(); }, error);
}
