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
    if (options.noRoom)
        p.start(QStringLiteral("/bin/bash"),
                QStringList{QStringLiteral("-c"),
                            QStringLiteral("trap '' XFSZ; ulimit -f 0; exec \"$@\""),
                            QStringLiteral("bash"), CliPath()} +
                    args);
    else
        p.start(CliPath(), args);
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
