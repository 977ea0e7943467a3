#include "submission/submit_worker.h"

#include "catalogue/server/server_connection.h"
#include "platform/worker_guard.h"

#include <exception>
#include <memory>
#include <stdexcept>

namespace {

bool HasRow(ServerConnection& server, const QString& sql, const QVariantList& values) {
    QSqlQuery q = server.Run(sql, values);
    return server.Next(q);
}

SubmitOutcome SubmitOne(ServerConnection& server, const SubmitFileInfo& line) {
    const QVariantList four = {line.SHA1, line.ISOCRC, line.FileID, line.FileSize};
    if (HasRow(server,
               QStringLiteral("select \"ID\" from \"Item\" where \"SHA1\"=? and \"ISOCRC\"=? and "
                              "\"FileID\"=? and \"FileSize\"=?"),
               four))
        return SubmitOutcome::KnownItem;
    const QVariantList five = four + QVariantList{line.Verify};
    if (HasRow(server,
               QStringLiteral("select \"SHA1\" from \"SubmitFile\" where \"SHA1\"=? and "
                              "\"ISOCRC\"=? and \"FileID\"=? and \"FileSize\"=? and \"Verify\"=?"),
               five))
        return SubmitOutcome::SubmittedBefore;
    server.Run(QStringLiteral("insert into \"SubmitFile\" (\"SHA1\",\"ISOCRC\",\"FileID\","
                              "\"FileSize\",\"Verify\",\"SubmitTime\") values "
                              "(?,?,?,?,?,CURRENT_TIMESTAMP)"),
               five);
    return SubmitOutcome::Submitted;
}

} // namespace

void SubmitThread(const SubmitParams& p, std::atomic<int>* lastOutcome) {
    p.sink->Send(WM_SUBMIT_PROGRESS, CodeStarted);
    const bool ok = RunGuarded(
        [&] {
            std::unique_ptr<ServerConnection> server;
            // The window removes the first line while handling each code 50, so
            // the next pass sees the new first line; lines added meanwhile are
            // handled in the same run.
            while (p.list->Count() > 0) {
                if (!server)
                    server = std::make_unique<ServerConnection>(p.connectionString);
                const SubmitOutcome outcome =
                    SubmitOne(*server, ParseSubmitLine(p.list->FirstLine()));
                if (lastOutcome)
                    lastOutcome->store(static_cast<int>(outcome));
                // Nobody took the line off (the window has gone): going on
                // would ask the server about the same line again and again.
                if (!p.sink->Send(WM_SUBMIT_PROGRESS, CodeProgress))
                    throw std::runtime_error("the window closed during the submission");
            }
        },
        p.failureReason);
    p.active->store(false);
    if (ok)
        p.sink->Send(WM_SUBMIT_PROGRESS, CodeFinished);
    else
        p.sink->Post(WM_SUBMIT_PROGRESS, CodeFailed);
}
