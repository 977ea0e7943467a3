#include "cli_server.h"
#include "commands.h"

#include "submission/submit_handling.h"
#include "submission/submit_list.h"
#include "submission/submit_worker.h"

#include <QFileInfo>

namespace {

constexpr char kSubmitUsage[] = "submit --list PATH [--connection TEXT]";
constexpr char kSubmissionsUsage[] = "submissions [--connection TEXT]";

QString Lines(int count) {
    return count == 1 ? QStringLiteral("1 line") : QStringLiteral("%1 lines").arg(count);
}

QString OutcomeText(int outcome) {
    switch (static_cast<SubmitOutcome>(outcome)) {
    case SubmitOutcome::KnownItem:
        return QStringLiteral("known item");
    case SubmitOutcome::SubmittedBefore:
        return QStringLiteral("submitted before");
    case SubmitOutcome::Submitted:
        return QStringLiteral("submitted");
    case SubmitOutcome::SetAside:
        return QStringLiteral("set aside");
    }
    return QStringLiteral("unknown outcome");
}

int RunSubmit(const QStringList& argv) {
    CliArgs args;
    if (!ParseCliArgs("submit", argv, {QStringLiteral("list"), QStringLiteral("connection")}, {},
                      &args) ||
        !args.positional.isEmpty() || !args.Has(QStringLiteral("list")))
        return CliUsage(kSubmitUsage);
    const QString path = args.Value(QStringLiteral("list"));
    // The client treats a missing list as an empty one; here it is a mistake.
    if (!QFileInfo(path).isFile())
        return CliFail("submit", QStringLiteral("%1: no such file").arg(path));
    CliConnection connection;
    if (!ResolveConnection("submit", args, &connection))
        return 1;

    SubmitList list(path);
    QString error;
    if (!list.LoadSubmitList(&error))
        return CliFail("submit", error);

    WorkerReportSink sink;
    std::atomic<bool> active{true};
    std::atomic<int> outcome{-1};
    QString reason;
    SubmitParams params;
    params.connectionString = connection.text;
    params.list = &list;
    params.sink = &sink;
    params.active = &active;
    params.failureReason = &reason;

    int status = 0;
    int final = CodeFailed;
    int handled = 0;
    int setAside = 0;
    bool listGone = false;
    RunWorker(
        sink, [params, &outcome] { SubmitThread(params, &outcome); },
        [&](const WorkerReport& report) {
            if (report.message != WM_SUBMIT_PROGRESS || report.code == CodeStarted)
                return false;
            if (report.code == CodeProgress) {
                // The worker waits until the line is taken off the list.
                PrintOut(QStringLiteral("%1 %2").arg(ParseSubmitLine(list.FirstLine()).SHA1,
                                                     OutcomeText(outcome.load())));
                ++handled;
                if (report.detail == SubmitLineSetAside)
                    ++setAside;
            } else {
                final = report.code;
            }
            const bool applied = ApplySubmitReport(list, report.code, report.detail, &error);
            if (!applied) {
                CliFail("submit", error);
                status = 1;
            }
            listGone = report.code == CodeFinished && applied;
            return report.code != CodeProgress;
        });
    if (setAside > 0)
        PrintOut(QStringLiteral("%1 set aside in %2").arg(Lines(setAside), list.SetAsidePath()));
    if (final != CodeFinished)
        return CliFail("submit",
                       QStringLiteral("%1 (%2 left in %3)").arg(reason, Lines(list.Count()), path));
    PrintOut(listGone ? QStringLiteral("%1 handled, %2 removed").arg(Lines(handled), path)
                      : QStringLiteral("%1 handled, %2 kept").arg(Lines(handled), path));
    return status;
}

int RunSubmissions(const QStringList& argv) {
    CliArgs args;
    if (!ParseCliArgs("submissions", argv, {QStringLiteral("connection")}, {}, &args) ||
        !args.positional.isEmpty())
        return CliUsage(kSubmissionsUsage);
    CliConnection connection;
    if (!ResolveConnection("submissions", args, &connection))
        return 1;
    try {
        ServerConnection server(connection.text);
        QSqlQuery q = server.Run(sql::SelectSubmissions(server.Dialect()));
        // Printed as they arrive: a big table need not fit in memory.
        while (server.Next(q)) {
            const RowReader row(q);
            const auto field = [&](const char* column) {
                const QString text = row.TextOrEmpty(column);
                return text.isEmpty() ? QStringLiteral("-") : text;
            };
            PrintOut(QStringLiteral("%1 %2 %3 %4 %5 %6")
                         .arg(field("SHA1"), field("ISOCRC"), field("FileID"), field("FileSize"),
                              field("Verify"), OleDateText(row.DateOrZero("SubmitTime"))));
        }
    } catch (const std::exception& e) {
        return CliFail("submissions", QString::fromUtf8(e.what()));
    }
    return 0;
}

const CliRegistrar submitRegistrar{
    {"submit", "submit --list PATH [--connection TEXT]   send a Submit.list to the server",
     RunSubmit}};
const CliRegistrar submissionsRegistrar{
    {"submissions", "submissions [--connection TEXT]   list the server's submitted files",
     RunSubmissions}};

} // namespace
