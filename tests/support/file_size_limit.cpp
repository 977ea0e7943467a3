/*
 * Runs work in a forked child under a file size limit, so that the limit and the signal handling
 * never touch the test process. The parent waits for the child and turns its end into text. In one
 * variant writes past the limit fail with an error, in the other the process dies there; the cut
 * point lists supply sizes to try.
 */
#include "support/file_size_limit.h"

#include <QByteArray>
#include <QList>
#include <algorithm>
#include <csignal>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

QString RunWithFileSizeLimit(qint64 limitBytes, const std::function<QString()>& work) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return QStringLiteral("child: no pipe");
    const pid_t pid = ::fork();
    if (pid < 0)
        return QStringLiteral("child: no fork");
    if (pid == 0) {
        ::close(pipeFds[0]);
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{rlim_t(limitBytes), rlim_t(limitBytes)};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const QByteArray said = work().toUtf8();
        qsizetype done = 0;
        // A pipe may accept only part of the text at a time, so the rest is offered again.
        while (done < said.size()) {
            const ssize_t n =
                ::write(pipeFds[1], said.constData() + done, size_t(said.size() - done));
            if (n <= 0)
                break;
            done += n;
        }
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    // The parent has closed its own write end, so reading ends when the child exits. Reading comes
    // before waitpid because a child with more text than the pipe holds would otherwise block for
    // ever.
    QByteArray said;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
        said.append(buffer, n);
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return QStringLiteral("child: ended with status %1").arg(status);
    return QString::fromUtf8(said);
}

namespace {

// SIGXFSZ comes from inside the write that meets the limit; dying there
// leaves the file exactly at the limit, as a kill at that moment would.
void DieAtTheLimit(int) {
    ::kill(::getpid(), SIGKILL);
}

} // namespace

QString RunKilledAtFileSize(qint64 limitBytes, const std::function<void()>& work) {
    const pid_t pid = ::fork();
    if (pid < 0)
        return QStringLiteral("child: no fork");
    if (pid == 0) {
        struct sigaction die {};
        die.sa_handler = DieAtTheLimit;
        ::sigaction(SIGXFSZ, &die, nullptr);
        const rlimit limit{rlim_t(limitBytes), rlim_t(limitBytes)};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        work();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Tells apart a child that met the limit from one whose work fitted below it.
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        return QStringLiteral("killed");
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return QStringLiteral("finished");
    return QStringLiteral("child: ended with status %1").arg(status);
}

// Size 100, span 10 and step 4 give 90, 94, 98 and 99. The last byte is always cut, even if the
// steps already hit it. `size` must be at least 1 and `step` positive.
QList<qint64> CutPointsNearTheEnd(qint64 size, qint64 span, qint64 step) {
    QList<qint64> cuts;
    for (qint64 at = std::max<qint64>(0, size - span); at < size; at += step)
        cuts << at;
    cuts << size - 1;
    return cuts;
}

QList<qint64> CutPointsAcross(qint64 size, int pieces) {
    QList<qint64> cuts;
    // Multiplying before dividing spreads the rounding: size 10 in 4 pieces gives 0, 2, 5, 7 and
    // then 9.
    for (int i = 0; i < pieces; ++i)
        cuts << size * i / pieces;
    cuts << size - 1;
    return cuts;
}
