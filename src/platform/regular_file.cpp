#include "platform/regular_file.h"

#include "platform/system_error.h"

#include <QFile>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool OpenRegularFileForReading(const QString& path, QFile& file, QString* error, bool* missing,
                               int* errorCode) {
    if (missing)
        *missing = false;
    if (errorCode)
        *errorCode = 0;
    auto fail = [&](const QString& why, int code = 0) {
        if (error)
            *error = why;
        if (errorCode)
            *errorCode = code;
        return false;
    };
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int code = errno;
        if (missing)
            *missing = code == ENOENT;
        return fail(SystemErrorText(code), code);
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int code = errno;
        ::close(fd);
        return fail(SystemErrorText(code), code);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        if (S_ISDIR(info.st_mode))
            return fail(SystemErrorText(EISDIR), EISDIR);
        return fail(QStringLiteral("not a regular file"));
    }
    // Back to ordinary reads; O_NONBLOCK was only for the open.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(file.errorString());
    }
    return true;
}
