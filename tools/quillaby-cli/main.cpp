#include "commands.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {
std::vector<CliCommand>& Registry() {
    static std::vector<CliCommand> commands;
    return commands;
}

QList<QByteArray>& RawArguments() {
    static QList<QByteArray> arguments;
    return arguments;
}

int Usage() {
    std::fprintf(stderr, "usage: quillaby-cli COMMAND [ARGS]\n\ncommands:\n");
    for (const auto& c : Registry())
        std::fprintf(stderr, "  %s\n", c.usage);
    return 2;
}
} // namespace

QByteArray CliArgumentBytes(qsizetype index) {
    return RawArguments().value(index);
}

void RegisterCliCommand(CliCommand command) {
    Registry().push_back(std::move(command));
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    // The arguments after the command's name, as the system gave them.
    for (int i = 2; i < argc; ++i)
        RawArguments().append(QByteArray(argv[i]));
    if (args.isEmpty() || args.first() == QLatin1String("--help") ||
        args.first() == QLatin1String("-h"))
        return Usage();
    const QString name = args.takeFirst();
    for (const auto& c : Registry()) {
        if (name == QLatin1String(c.name))
            return c.run(args);
    }
    std::fprintf(stderr, "quillaby-cli: unknown command '%s'\n", qPrintable(name));
    return Usage();
}
