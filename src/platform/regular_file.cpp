/*
 * Opens first and checks afterwards, on the descriptor itself, so the file checked is the file
 * read even if the name changes hands in between. A UniqueFd holds the descriptor until the QFile
 * has taken it, so an earlier return closes it.
 */
#include "platform/regular_file.h"

#include "platform/posix/unique_fd.h"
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
    UniqueFd fd(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd.IsOpen()) {
        // Saved at once, since later calls may change errno.
        const int code = errno;
        if (missing)
            *missing = code == ENOENT;
        return fail(SystemErrorText(code), code);
    }
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0) {
        const int code = errno;
        return fail(SystemErrorText(code), code);
    }
    // Opening a folder read-only succeeds, so its usual error is supplied here.
    if (S_ISDIR(info.st_mode))
        return fail(SystemErrorText(EISDIR), EISDIR);
    if (!S_ISREG(info.st_mode))
        return fail(QStringLiteral("not a regular file"));
    // Back to ordinary reads; O_NONBLOCK was only for the open.
    ::fcntl(fd.Get(), F_SETFL, ::fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK);
    if (!file.open(fd.Get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return fail(file.errorString());
    // Otherwise both owners would close the same number.
    fd.Release(); // the file closes it now
    return true;
}
