#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// One run of the built quillaby-cli, as a maintainer runs it.
struct CliRun {
    int exitCode = -1; // -1: it did not end normally in time
    QByteArray out, err;
    QString Out() const { return QString::fromUtf8(out); }
    QString Err() const { return QString::fromUtf8(err); }
};

// The test's environment without QUILLABY_CONNECTION, so that only what a
// test gives reaches the tool.
QProcessEnvironment CliEnvironment();

struct CliOptions {
    QProcessEnvironment environment = CliEnvironment();
    QString workingDirectory;
    // No file may grow: SIGXFSZ ignored and a file size limit of 0, so every
    // write fails with EFBIG as on a full disk.
    bool noRoom = false;
    int timeoutMs = 120000;
    QByteArray input; // written to standard input, which is then closed
};

CliRun RunCli(const QStringList& args, const CliOptions& options = {});

// The run's exit code and both outputs, for a failed check's message.
QString Describe(const CliRun& run);

// How the run differs from the expected standard output, a part of its error
// output (empty: none at all) and exit code; empty when it does not.
QString RunMismatch(const CliRun& run, const QByteArray& out, const QByteArray& errPart,
                    int exitCode);

// The tool's path, for runs that need a shell in between.
QString CliPath();
