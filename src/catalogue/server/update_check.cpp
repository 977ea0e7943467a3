/*
 * Reads the server's Info row, stores its versions, date and links in the shared Info object, and
 * reports through the sink how this client compares. Check does the reading and comparing;
 * UpdateCheckThread guards it and turns its outcome into messages. The active flag is cleared
 * before the result is sent, so whoever receives it finds the check already over.
 */
#include "catalogue/server/update_check.h"

#include "catalogue/server/server_connection.h"
#include "catalogue/server/server_values.h"
#include "platform/worker_guard.h"

#include <exception>
#include <optional>

namespace {

enum class Outcome { FormatChanged, NewerClient, Current };

Outcome Check(Info& info) {
    ServerConnection server(info.ConnectionString);
    QSqlQuery query = server.Run(QStringLiteral("select * from \"Info\""));
    if (!query.next())
        server.Fail(QStringLiteral("Reading the server's version"),
                    QStringLiteral("no [Info] row"));
    const RowReader row(query);
    info.ServerApplicationVersion.Parse(row.Text("ApplicationVersion"));
    info.ServerDatabaseVersion.Parse(row.Text("DatabaseVersion"));
    info.ServerDatabaseUpdate = row.DateOrZero("DatabaseUpdate");
    info.ApplicationUpdateLink = row.Text("ApplicationUpdateLink");
    info.HelpLink = row.Text("HelpLink");
    // A difference in either direction counts, and it outranks a newer client.
    if (info.DatabaseVersion.Text() != info.ServerDatabaseVersion.Text())
        return Outcome::FormatChanged;
    if (info.ApplicationVersion.Part4() < info.ServerApplicationVersion.Part4())
        return Outcome::NewerClient;
    return Outcome::Current;
}

} // namespace

void UpdateCheckThread(const UpdateCheckParams& p) {
    p.sink->Send(WM_UPDATE_CHECK, CodeStarted);
    std::optional<Outcome> outcome;
    RunGuarded([&] { outcome = Check(*p.info); }, p.failureReason);
    p.active->store(false);
    // The outcome stays empty when Check ends in an exception.
    if (!outcome) {
        p.sink->Post(WM_UPDATE_CHECK, CodeFailed);
        return;
    }
    if (*outcome == Outcome::FormatChanged) {
        p.sink->Post(WM_UPDATE_CHECK, CodeCatalogueFormatChanged);
        return;
    }
    // CodeFinished still follows this message, unlike the two cases above.
    if (*outcome == Outcome::NewerClient)
        p.sink->Post(WM_UPDATE_CHECK, CodeNewerClient);
    p.sink->Send(WM_UPDATE_CHECK, CodeFinished);
}
