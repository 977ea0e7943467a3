/*
 * Compares this client with the server's [Info] row and reports the result from a worker. The
 * check reads the row, hands its values to the window's thread through the sink, and returns one
 * outcome. The thread function turns that outcome, or its absence after an exception, into
 * reports, and clears the active flag before the last of them.
 */
#include "catalogue/server/workers/update_check.h"

#include "catalogue/server/connection/server_connection.h"
#include "catalogue/server/connection/server_values.h"
#include "platform/worker_guard.h"

#include <exception>
#include <optional>

namespace {

enum class Outcome { FormatChanged, NewerClient, Current };

Outcome Check(Info& info, WorkerReportSink& sink) {
    ServerConnection server(info.ConnectionString, ServerConnection::Access::ReadsOnly);
    QSqlQuery query = server.Run(sql::SelectInfo(server.Dialect()));
    if (!server.Next(query))
        server.Fail(QStringLiteral("Reading the server's version"),
                    QStringLiteral("no [Info] row"));
    const RowReader row(query);
    // Read in this order; what was read before a failing column is still
    // stored. The window reads these fields on its own thread, so they are
    // stored there.
    Version application, database;
    double update = 0;
    QString updateLink, helpLink;
    int read = 0;
    // `read` counts the columns that parsed, and each test admits one more field. If
    // DatabaseVersion is malformed, `read` is 1 and only the application version is stored.
    const auto store = [&] {
        sink.CallOrRun([&] {
            if (read > 0)
                info.ServerApplicationVersion = application;
            if (read > 1)
                info.ServerDatabaseVersion = database;
            if (read > 2)
                info.ServerDatabaseUpdate = update;
            if (read > 3)
                info.ApplicationUpdateLink = updateLink;
            if (read > 4)
                info.HelpLink = helpLink;
        });
    };
    try {
        application.Parse(row.Text("ApplicationVersion"));
        ++read;
        database.Parse(row.Text("DatabaseVersion"));
        ++read;
        update = row.DateOrZero("DatabaseUpdate");
        ++read;
        updateLink = row.Text("ApplicationUpdateLink");
        ++read;
        helpLink = row.Text("HelpLink");
        ++read;
        // Comes after the last count, so if this throws, all five values are still stored.
        server.Release(query, QStringLiteral("Reading the server's version"));
    } catch (...) {
        store();
        throw;
    }
    store();
    // The format is tested first, so a changed catalogue hides a newer client. Texts must match
    // exactly.
    if (info.DatabaseVersion.Text() != database.Text())
        return Outcome::FormatChanged;
    // Only the fourth part counts: 12 here against 13 on the server gives NewerClient.
    if (info.ApplicationVersion.Part4() < application.Part4())
        return Outcome::NewerClient;
    return Outcome::Current;
}

} // namespace

void UpdateCheckThread(const UpdateCheckParams& p) {
    p.sink->Send(WM_UPDATE_CHECK, CodeStarted);
    std::optional<Outcome> outcome;
    QString reason;
    // An exception in Check leaves `outcome` empty, which is how failure is told below.
    RunGuarded([&] { outcome = Check(*p.info, *p.sink); }, &reason);
    if (!outcome) {
        const qintptr note =
            NoteFailure(reason, p.info->ConnectionString, p.failureReason, p.notes);
        p.active->store(false);
        p.sink->Post(WM_UPDATE_CHECK, CodeFailed, note);
        return;
    }
    if (*outcome == Outcome::FormatChanged) {
        p.active->store(false);
        p.sink->Post(WM_UPDATE_CHECK, CodeCatalogueFormatChanged);
        return;
    }
    if (*outcome == Outcome::NewerClient)
        p.sink->Post(WM_UPDATE_CHECK, CodeNewerClient);
    // The 102 report above is not the last one, so the flag stays set until here.
    p.active->store(false);
    p.sink->Send(WM_UPDATE_CHECK, CodeFinished);
}
