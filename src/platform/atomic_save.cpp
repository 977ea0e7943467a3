#include "platform/atomic_save.h"

#include "platform/posix/unique_fd.h"
#include "platform/system_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QRandomGenerator>
#include <cerrno>
#include <exception>
#include <memory>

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

// A name beside `path` for its replacement: ".NAME.XXXXXX".
QByteArray TemporaryNameBeside(const QString& path) {
    const QFileInfo target(path);
    return QFile::encodeName(target.absolutePath()) + "/." + QFile::encodeName(target.fileName()) +
           "." + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
}

// A new file beside `path` that no one else has.
int CreateTemporaryBeside(const QString& path, QByteArray* tempName) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        *tempName = TemporaryNameBeside(path);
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
    const UniqueFd fd(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.IsOpen())
        ::fsync(fd.Get()); // best effort: the data itself is already on disk
}

const char* KindOf(mode_t mode) {
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISDIR(mode))
        return "a folder";
    return "not a regular file";
}

// Why the file at `given` must not be replaced, or nothing. A save replaces
// a regular file or makes a new one; it never puts a file in place of a
// device, a FIFO or a socket (as root, /dev/null itself would become a
// file), nor writes through a link another user owns.
} // namespace

QString LinkNotOurs(const QString& path) {
    const QFileInfo file(path);
    if (!file.isSymLink())
        return {};
    return QStringLiteral("it is a link to %1, which this program did not make")
        .arg(QDir::toNativeSeparators(file.symLinkTarget()));
}

namespace {

QString ReplaceProblem(const QString& given, SaveLinks links, QString* target) {
    *target = given;
    struct stat link;
    if (::lstat(QFile::encodeName(given).constData(), &link) != 0)
        return {};
    if (S_ISLNK(link.st_mode)) {
        if (link.st_uid != ::geteuid())
            return QStringLiteral("it is a link owned by another user; it is left as it is");
        if (links == SaveLinks::Refused)
            return LinkNotOurs(given) + QStringLiteral("; it is left as it is");
        // A link of the user's own is kept: the file it points to is replaced.
        *target = QFileInfo(given).symLinkTarget();
    }
    struct stat file;
    if (::stat(QFile::encodeName(*target).constData(), &file) != 0 || S_ISREG(file.st_mode))
        return {};
    return QStringLiteral("it is %1, not a regular file; it is left as it is")
        .arg(QLatin1String(KindOf(file.st_mode)));
}

} // namespace

struct AtomicFile::Writer : UnbufferedFileWriter {
    using UnbufferedFileWriter::UnbufferedFileWriter;
};

AtomicFile::AtomicFile(const QString& given, SaveLinks links) : given_(given), links_(links) {
    const QString problem = ReplaceProblem(given, links_, &path_);
    if (!problem.isEmpty()) {
        Fail(problem);
        return;
    }
    // A file without a name until Commit, where the file system allows: a
    // write that takes long (a download) and is killed leaves nothing behind.
    fd_.Reset(::open(QFile::encodeName(QFileInfo(path_).absolutePath()).constData(),
                     O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    if (!fd_.IsOpen())
        fd_.Reset(CreateTemporaryBeside(path_, &tempName_));
    if (!fd_.IsOpen()) {
        Fail(SystemErrorText(errno), errno);
        return;
    }
    writer_ = std::make_unique<Writer>(fd_.Get());
}

AtomicFile::~AtomicFile() {
    Abandon();
}

QIODevice& AtomicFile::Device() {
    Q_ASSERT(writer_);
    return *writer_;
}

bool AtomicFile::OpenWritten(QFile& file) const {
    // Through the descriptor: the file may have no name yet.
    file.setFileName(QStringLiteral("/proc/self/fd/%1").arg(fd_.Get()));
    return fd_.IsOpen() && file.open(QIODevice::ReadOnly);
}

bool AtomicFile::Patch(qint64 offset, const char* data, qsizetype size) {
    qsizetype done = 0;
    while (done < size) {
        const ssize_t n =
            ::pwrite(fd_.Get(), data + done, size_t(size - done), off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return Fail(SystemErrorText(n < 0 ? errno : EIO), n < 0 ? errno : EIO);
        done += n;
    }
    return true;
}

void AtomicFile::Abandon(const QString& why, int code) {
    if (!why.isEmpty() && error_.isEmpty())
        Fail(why, code);
    if (!fd_.IsOpen())
        return;
    writer_.reset();
    fd_.Reset();
    if (!tempName_.isEmpty())
        ::unlink(tempName_.constData());
}

bool AtomicFile::Commit() {
    if (!fd_.IsOpen())
        return false;
    if (writer_->LastErrno()) {
        Abandon(SystemErrorText(writer_->LastErrno()), writer_->LastErrno());
        return false;
    }
    // Checked again: the file may have been swapped while this one was written.
    QString now;
    const QString problem = ReplaceProblem(given_, links_, &now);
    if (!problem.isEmpty() || now != path_) {
        Abandon(problem.isEmpty() ? QStringLiteral("it was replaced by a link meanwhile")
                                  : problem);
        return false;
    }
    // The replacement keeps the permissions of the file it replaces.
    struct stat old;
    if (::stat(QFile::encodeName(path_).constData(), &old) == 0 && S_ISREG(old.st_mode))
        ::fchmod(fd_.Get(), old.st_mode & 07777);
    if (::fsync(fd_.Get()) != 0) {
        Abandon(SystemErrorText(errno), errno);
        return false;
    }
    if (tempName_.isEmpty() && !NameUnnamed()) {
        Abandon(SystemErrorText(errno), errno);
        return false;
    }
    writer_.reset();
    const int closed = fd_.Close();
    const int closeError = errno;
    if (closed != 0 || ::rename(tempName_.constData(), QFile::encodeName(path_).constData()) != 0) {
        const int code = closed != 0 ? closeError : errno;
        ::unlink(tempName_.constData());
        return Fail(SystemErrorText(code), code);
    }
    SyncFolderOf(tempName_);
    return true;
}

// Gives the unnamed file a temporary name beside the target, which the
// rename then replaces the target with.
bool AtomicFile::NameUnnamed() {
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd_.Get());
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray name = TemporaryNameBeside(path_);
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) ==
            0) {
            tempName_ = name;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

int AtomicFile::WriteErrno() const {
    return writer_ ? writer_->LastErrno() : 0;
}

bool AtomicFile::Fail(const QString& why, int code) {
    errorCode_ = code;
    error_ = QStringLiteral("Cannot write %1: %2").arg(QFileInfo(given_).fileName(), why);
    return false;
}

bool SaveAtomically(const QString& given, const std::function<bool(QIODevice&)>& write,
                    QString* error, int* errorCode, SaveLinks links) {
    AtomicFile file(given, links);
    const auto failed = [&] {
        if (error)
            *error = file.Error();
        if (errorCode)
            *errorCode = file.ErrorCode();
        return false;
    };
    if (!file.IsOpen())
        return failed();
    bool ok = false;
    try {
        ok = write(file.Device());
    } catch (const std::exception& e) {
        file.Abandon(QString::fromLocal8Bit(e.what()));
        return failed();
    } catch (...) {
        file.Abandon(QStringLiteral("write abandoned"));
        return failed();
    }
    if (!ok) {
        file.Abandon(file.WriteErrno() ? SystemErrorText(file.WriteErrno())
                                       : QStringLiteral("write abandoned"),
                     file.WriteErrno());
        return failed();
    }
    return file.Commit() || failed();
}

bool SaveAtomically(const QString& path, const QByteArray& content, QString* error, int* errorCode,
                    SaveLinks links) {
    return SaveAtomically(
        path, [&](QIODevice& dev) { return dev.write(content) == content.size(); }, error,
        errorCode, links);
}
