#pragma once

// How one command of the tool is described and how it receives what was
// typed. The parsing itself is QCommandLineParser's; the description says
// which options a command takes, which of them it needs, and how many
// positional arguments.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

class CliInvocation;

struct CliOption {
    QString name;      // without the dashes
    QString valueName; // empty for a flag
    QString description;
    bool required = false;
};

struct CliCommand {
    QString name;
    QString summary; // one line for the list of commands
    std::vector<CliOption> options;
    QString positionalSyntax; // as shown in the usage line; empty when none is taken
    int minPositional = 0;
    int maxPositional = 0; // -1: no limit
    int (*run)(const CliInvocation&) = nullptr;

    // "quillaby-cli NAME --required V [--optional V] POSITIONAL"
    QString Usage() const;
};

// What was given to one command, decoded. Option values and positional
// arguments come as text in the locale's encoding; file names also as the
// bytes the system gave, since a name need not be valid text and decoding it
// would lose what it holds.
class CliInvocation {
public:
    CliInvocation(const CliCommand& command, QList<QByteArray> positional,
                  QList<QPair<QString, QByteArray>> values, QStringList flags);

    const CliCommand& Command() const { return command_; }
    bool Has(const QString& option) const;
    QString Value(const QString& option) const;
    QStringList Positional() const;
    const QList<QByteArray>& PositionalBytes() const { return positional_; }

    // Prints "quillaby-cli NAME: why" and the usage to stderr; returns 2.
    int UsageError(const QString& why) const;

private:
    const CliCommand& command_;
    QList<QByteArray> positional_;
    QList<QPair<QString, QByteArray>> values_;
    QStringList flags_;
};

// Parses `arguments` (those after the command's name, as the system gave
// them) for `command` and runs it. --help and --version answer on stdout with
// 0; a usage error is told on stderr with 2.
int RunCliCommand(const CliCommand& command, const QList<QByteArray>& arguments);

// Prints "quillaby-cli COMMAND: message" to stderr and returns 1, the failure status.
int CliFail(const QString& command, const QString& message);

// "quillaby-cli VERSION", the answer to --version.
QString CliVersionLine();

// Prints a line of output at once, so that a reader of a pipe sees progress.
void PrintOut(const QString& line);
