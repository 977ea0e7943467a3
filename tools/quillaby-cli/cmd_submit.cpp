/*
 * Sends the lines of a submit list to the server, and as a second command prints the submissions
 * held there. RunSubmit starts SubmitThread through RunWorker and handles its reports in order:
 * each is applied to the list, and each progress report is paired with one outcome to print. The
 * reports speak of the list's first line, so one must be applied before the next is read.
 * RunSubmissions needs no worker and reads the table row by row.
 */
#include "cli_server.h"
#include "commands.h"

#include "catalogue/server/maintenance/maintainer_statements.h"
#include "catalogue/server/connection/server_values.h"
#include "catalogue/server/sql/statements.h"
#include "platform/worker_report.h"
#include "submission/submit_handling.h"
#include "submission/submit_list.h"
#include "submission/submit_worker.h"

#include <QFileInfo>

namespace {

// Every count but 1 takes the plural, 0 included.
QString Lines(int count) {
    return count == 1 ? QStringLiteral("1 line") : QStringLiteral("%1 lines").arg(count);
}

// The reason is used only for a line set aside, and left off when it is empty.
QString OutcomeText(std::optional<SubmitOutcome> outcome, const QString& reason) {
    if (!outcome)
        return QStringLiteral("unknown outcome");
    switch (*outcome) {
    case SubmitOutcome::KnownItem:
        return QStringLiteral("known item");
    case SubmitOutcome::SubmittedBefore:
        return QStringLiteral("submitted before");
    case SubmitOutcome::Submitted:
        return QStringLiteral("submitted");
    case SubmitOutcome::SetAside:
        return reason.isEmpty() ? QStringLiteral("set aside")
                                : QStringLiteral("set aside: %1").arg(reason);
    }
    // Reached only by a value outside the cases above. The switch has no default, so a compiler
    // can warn when a new outcome lacks its case.
    return QStringLiteral("unknown outcome");
}

int RunSubmit(const CliInvocation& args) {
    const QString command = args.Command().name;
    const QString path = args.Value(QStringLiteral("list"));
    // The client treats a missing list as an empty one; here it is a mistake.
    if (!QFileInfo(path).isFile())
        return CliFail(command, QStringLiteral("%1: no such file").arg(path));
    CliConnection connection;
    if (const int failed = ResolveConnection(args, &connection))
        return failed;

    SubmitList list(path);
    QString error;
    // The list is loaded before the worker starts, because the worker is handed a pointer to it.
    if (!list.LoadSubmitList(&error))
        return CliFail(command, error);

    // The parameters point at these locals, so they must stay alive until RunWorker returns.
    WorkerReportSink sink;
    // Nothing here sets this to false, so the command does not cancel the worker itself.
    std::atomic<bool> active{true};
    SubmitOutcomes outcomes;
    QString reason;
    SubmitParams params;
    params.connectionString = connection.text;
    params.list = &list;
    params.sink = &sink;
    params.active = &active;
    params.failureReason = &reason;

    int status = 0;
    // Starts as a failure, so a run without a closing report is not taken for a success.
    int final = CodeFailed;
    int handled = 0;
    int setAside = 0;
    bool listGone = false;
    // The handler returns true only for a closing report; for a start, for progress and for other
    // messages it returns false.
    RunWorker(
        sink, [params, &outcomes] { SubmitThread(params, &outcomes); },
        [&](const WorkerReport& report) {
            if (report.message != WM_SUBMIT_PROGRESS || report.code == CodeStarted)
                return false;
            // The reported line is first until this report takes it off.
            const QString sha1 = ParseSubmitLine(list.FirstLine()).SHA1;
            // Changes the list, so the line's SHA-1 has to be read before this.
            const bool applied = ApplySubmitReport(list, report.code, report.detail, &error);
            const bool settingAside =
                report.code == CodeProgress && report.detail == SubmitLineSetAside;
            if (report.code == CodeProgress) {
                QString why;
                // Taken for each progress report, even if the list could not be updated, so that
                // outcomes and reports stay in step.
                const std::optional<SubmitOutcome> outcome = outcomes.Take(&why);
                ++handled;
                // The line was handled but not moved, so it does not count among those set aside.
                if (settingAside && !applied) {
                    PrintOut(QStringLiteral("%1 not set aside, still first in %2: %3")
                                 .arg(sha1, path, error));
                } else {
                    PrintOut(QStringLiteral("%1 %2").arg(sha1, OutcomeText(outcome, why)));
                    setAside += settingAside ? 1 : 0;
                }
            } else {
                final = report.code;
            }
            // A list that could not be updated makes the exit status 1 without ending the run. For
            // a line set aside the reason was printed above, so it is not told twice.
            if (!applied) {
                if (!settingAside)
                    CliFail(command, error);
                status = 1;
            }
            // Each report overwrites this, so the closing one decides: only a finish that was also
            // applied means the list was removed.
            listGone = report.code == CodeFinished && applied;
            return report.code != CodeProgress;
        });
    if (setAside > 0)
        PrintOut(QStringLiteral("%1 set aside in %2").arg(Lines(setAside), list.SetAsidePath()));
    // The worker's own reason is told here, with the number of lines still in the list, so a user
    // can see what a further run would send.
    if (final != CodeFinished)
        return CliFail(command,
                       QStringLiteral("%1 (%2 left in %3)").arg(reason, Lines(list.Count()), path));
    PrintOut(listGone ? QStringLiteral("%1 handled, %2 removed").arg(Lines(handled), path)
                      : QStringLiteral("%1 handled, %2 kept").arg(Lines(handled), path));
    // Can be 1 even though the worker finished, when some change to the list failed on the way.
    return status;
}

int RunSubmissions(const CliInvocation& args) {
    CliConnection connection;
    if (const int failed = ResolveConnection(args, &connection))
        return failed;
    try {
        ServerConnection server(connection.text);
        QSqlQuery q = server.Run(sql::SelectSubmissions(server.Dialect()));
        // Printed as they arrive: a big table need not fit in memory.
        while (server.Next(q)) {
            const RowReader row(q);
            // An empty field prints as "-", so the columns after it keep their places.
            const auto field = [&](const char* column) {
                const QString text = row.TextOrEmpty(column);
                return text.isEmpty() ? QStringLiteral("-") : text;
            };
            PrintOut(QStringLiteral("%1 %2 %3 %4 %5 %6")
                         .arg(field("SHA1"), field("ISOCRC"), field("FileID"), field("FileSize"),
                              field("Verify"), OleDateText(row.DateOrZero("SubmitTime"))));
        }
    } catch (const std::exception& e) {
        return CliFail(args.Command().name, QString::fromUtf8(e.what()));
    }
    return 0;
}

} // namespace

// The list is named by a required option, so no positional arguments are taken.
CliCommand SubmitCommand() {
    return {QStringLiteral("submit"),
            QStringLiteral("send the lines of a Submit.list to the server"),
            {{QStringLiteral("list"), QStringLiteral("PATH"),
              QStringLiteral("the list; each line is removed once the server has it"), true},
             ConnectionOption(),
             ConnectionFileOption()},
            {},
            0,
            0,
            RunSubmit};
}

// Takes only the connection options, as it changes nothing on the server.
CliCommand SubmissionsCommand() {
    return {QStringLiteral("submissions"),
            QStringLiteral("list the files submitted to the server"),
            {ConnectionOption(), ConnectionFileOption()},
            {},
            0,
            0,
            RunSubmissions};
}
