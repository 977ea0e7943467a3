/*
 * Picks the command named by the first argument and runs it with the rest, its status becoming the
 * program's. Help and version are answered before the commands are searched, on standard output
 * with status 0. A missing or unknown command puts the command list on standard error with status
 * 2.
 */
#include "commands.h"

#include "platform/page_memory.h"
#include "platform/system_locale.h"

#include <QCoreApplication>
#include <cstdio>

namespace {

QString CommandList() {
    QString text = QStringLiteral("usage: quillaby-cli COMMAND [OPTIONS] [ARGUMENTS]\n\n"
                                  "commands:\n");
    // The first pass finds the longest name, the second pads each name to that width plus two, so
    // the summaries line up in a column.
    qsizetype width = 0;
    for (const CliCommand& command : CliCommands())
        width = std::max(width, command.name.size());
    for (const CliCommand& command : CliCommands())
        text += QStringLiteral("  ") + command.name.leftJustified(width + 2) + command.summary +
                QLatin1Char('\n');
    text += QStringLiteral("\n'quillaby-cli COMMAND --help' tells what a command takes.\n");
    return text;
}

int Answer(std::FILE* stream, const QString& text, int status) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    return status;
}

} // namespace

int main(int argc, char** argv) {
    KeepLocalTimeZoneLoaded();
    ReturnLargeBlocksWhenFreed();
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return Answer(stderr, CommandList(), 2);
    const QByteArray name(argv[1]);
    if (name == "--help" || name == "-h" || name == "help")
        return Answer(stdout, CommandList(), 0);
    if (name == "--version")
        return Answer(stdout, CliVersionLine() + QLatin1Char('\n'), 0);
    // The arguments after the command's name, as the system gave them.
    QList<QByteArray> arguments;
    // Kept as bytes, since a path need not be valid text in the system's encoding.
    for (int i = 2; i < argc; ++i)
        arguments << QByteArray(argv[i]);
    for (const CliCommand& command : CliCommands()) {
        if (command.name == QString::fromLocal8Bit(name))
            return RunCliCommand(command, arguments);
    }
    // The status of this call is dropped; the call below it gives the exit status.
    Answer(
        stderr,
        QStringLiteral("quillaby-cli: unknown command '%1'\n\n").arg(QString::fromLocal8Bit(name)),
        2);
    return Answer(stderr, CommandList(), 2);
}
