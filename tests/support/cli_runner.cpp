/*
 * Runs the command line tool as a child process, feeds it its input, and collects its exit code
 * and both outputs for the tests to compare. The other functions turn such a run into text for
 * failure messages.
 */
#include "support/cli_runner.h"

#include <QProcess>

QProcessEnvironment CliEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QUILLABY_CONNECTION"));
    return env;
}

QString CliPath() {
    return QStringLiteral(QUILLABY_CLI);
}

CliRun RunCli(const QStringList& args, const CliOptions& options) {
    QProcess p;
    p.setProcessEnvironment(options.environment);
    if (!options.workingDirectory.isEmpty())
        p.setWorkingDirectory(options.workingDirectory);
    // Bash sets the limit and then replaces itself with the tool, so the exit code is the tool's
    // own. An ignored signal stays ignored across exec. The extra "bash" argument fills $0, which
    // leaves the tool's path and `args` as "$@".
    if (options.noRoom)
        p.start(QStringLiteral("/bin/bash"),
                QStringList{QStringLiteral("-c"),
                            QStringLiteral("trap '' XFSZ; ulimit -f 0; exec \"$@\""),
                            QStringLiteral("bash"), CliPath()} +
                    args);
    else
        p.start(CliPath(), args);
    if (p.waitForStarted(options.timeoutMs)) {
        p.write(options.input);
        p.closeWriteChannel();
    }
    // Still at its defaults when returned early: a tool that never started, crashed or ran too
    // long gives exit code -1 and no output.
    CliRun run;
    if (!p.waitForFinished(options.timeoutMs) || p.exitStatus() != QProcess::NormalExit) {
        p.kill();
        p.waitForFinished(5000);
        return run;
    }
    run.exitCode = p.exitCode();
    run.out = p.readAllStandardOutput();
    run.err = p.readAllStandardError();
    return run;
}

QString Describe(const CliRun& run) {
    // The two outputs go into one arg call, so a "%3" inside the standard output is not taken for
    // a placeholder.
    return QStringLiteral("exit %1\nstdout:\n%2\nstderr:\n%3")
        .arg(run.exitCode)
        .arg(run.Out(), run.Err());
}

QString RunMismatch(const CliRun& run, const QByteArray& out, const QByteArray& errPart,
                    int exitCode) {
    QStringList differs;
    if (run.out != out)
        differs << QStringLiteral("output:\n%1\nexpected:\n%2")
                       .arg(QString::fromUtf8(run.out), QString::fromUtf8(out));
    if (errPart.isEmpty() ? !run.err.isEmpty() : !run.err.contains(errPart))
        differs << QStringLiteral("errors:\n%1\nexpected %2")
                       .arg(QString::fromUtf8(run.err),
                            errPart.isEmpty()
                                ? QStringLiteral("none")
                                : QStringLiteral("to hold: ") + QString::fromUtf8(errPart));
    if (run.exitCode != exitCode)
        differs << QStringLiteral("exit code %1, expected %2").arg(run.exitCode).arg(exitCode);
    return differs.join(QLatin1Char('\n'));
}
