/*
 * Runs the update check against the resolved connection, printing a line for each code as it
 * arrives and then the values read from the server. The same Info is filled by the check and read
 * by the report callback and the lines after it.
 */
#include "cli_server.h"
#include "commands.h"

#include "platform/program_folder.h"
#include "platform/worker_report.h"

namespace {

int RunCheck(const CliInvocation& args) {
    CliConnection connection;
    if (const int failed = ResolveConnection(args, &connection))
        return failed;

    Info info;
    info.SetUp(ProgramFolder(), connection.text);
    QString reason;
    const int final = RunUpdateCheck(info, &reason, [&](int code) {
        PrintOut(QStringLiteral("%1 %2").arg(QString::number(code), CodeMeaning(code, info)));
    });
    // Without a server row there is nothing to list, so the reason goes to stderr instead.
    if (final == CodeFailed)
        return CliFail(QStringLiteral("check"), reason);
    // The server's row was read for 101 as well.
    PrintOut(QStringLiteral("ApplicationVersion     %1").arg(info.ServerApplicationVersion.Text()));
    PrintOut(QStringLiteral("DatabaseVersion        %1").arg(info.ServerDatabaseVersion.Text()));
    PrintOut(
        QStringLiteral("DatabaseUpdate         %1").arg(OleDateText(info.ServerDatabaseUpdate)));
    PrintOut(QStringLiteral("ApplicationUpdateLink  %1").arg(info.ApplicationUpdateLink));
    PrintOut(QStringLiteral("HelpLink               %1").arg(info.HelpLink));
    // A changed catalogue format ends with 1 although its values were printed, so a script can
    // rely on the status alone.
    return final == CodeFinished ? 0 : 1;
}

} // namespace

CliCommand CheckCommand() {
    return {QStringLiteral("check"),
            QStringLiteral("run the update check against the server"),
            {ConnectionOption(), ConnectionFileOption()},
            {},
            0,
            0,
            RunCheck};
}
