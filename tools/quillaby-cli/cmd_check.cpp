#include "cli_server.h"
#include "commands.h"

namespace {

constexpr char kUsage[] = "check [--connection TEXT]";

int RunCheck(const QStringList& argv) {
    CliArgs args;
    if (!ParseCliArgs("check", argv, {QStringLiteral("connection")}, {}, &args) ||
        !args.positional.isEmpty())
        return CliUsage(kUsage);
    CliConnection connection;
    if (!ResolveConnection("check", args, &connection))
        return 1;

    Info info;
    info.SetUp(ProgramFolder(), connection.text);
    QString reason;
    const int final = RunUpdateCheck(info, &reason, [&](int code) {
        PrintOut(QStringLiteral("%1 %2").arg(QString::number(code), CodeMeaning(code, info)));
    });
    if (final == CodeFailed)
        return CliFail("check", reason);
    // The server's row was read for 101 as well.
    PrintOut(QStringLiteral("ApplicationVersion     %1").arg(info.ServerApplicationVersion.Text()));
    PrintOut(QStringLiteral("DatabaseVersion        %1").arg(info.ServerDatabaseVersion.Text()));
    PrintOut(
        QStringLiteral("DatabaseUpdate         %1").arg(OleDateText(info.ServerDatabaseUpdate)));
    PrintOut(QStringLiteral("ApplicationUpdateLink  %1").arg(info.ApplicationUpdateLink));
    PrintOut(QStringLiteral("HelpLink               %1").arg(info.HelpLink));
    return final == CodeFinished ? 0 : 1;
}

const CliRegistrar registrar{
    {"check", "check [--connection TEXT]   run the update check against the server", RunCheck}};

} // namespace
