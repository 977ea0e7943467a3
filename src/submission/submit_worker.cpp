#include "submission/submit_worker.h"

#include "catalogue/server/server_connection.h"
#include "platform/worker_guard.h"
#include "submission/submit_handling.h"

#include <exception>
#include <memory>
#include <stdexcept>

namespace {

SubmitOutcome SubmitOne(ServerConnection& server, const SubmitFileInfo& line) {
    const SqlDialect d = server.Dialect();
    const QVariantList four = {line.SHA1, line.ISOCRC, line.FileID, line.FileSize};
    if (server.FirstValue(sql::FindItem(d), four))
        return SubmitOutcome::KnownItem;
    const QVariantList five = four + QVariantList{line.Verify};
    if (server.FirstValue(sql::FindSubmission(d), five))
        return SubmitOutcome::SubmittedBefore;
    server.Run(sql::InsertSubmission(d), five);
    return SubmitOutcome::Submitted;
}

SubmitOutcome HandleLine(ServerConnection& server, const QString& line) {
    if (!SubmitLineVerifies(line))
        return SubmitOutcome::SetAside;
    try {
        return SubmitOne(server, ParseSubmitLine(line));
    } catch (const ServerError& e) {
        if (e.Kind() == ServerFailure::Duplicate)
            return SubmitOutcome::SubmittedBefore;
        if (e.Kind() == ServerFailure::Refused)
            return SubmitOutcome::SetAside;
        throw;
    }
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
                const QString line = p.list->FirstLine();
                const SubmitOutcome outcome = HandleLine(*server, line);
                if (lastOutcome)
                    lastOutcome->store(static_cast<int>(outcome));
                const bool setAside = outcome == SubmitOutcome::SetAside;
                // Nobody took the line off (the window has gone): going on
                // would ask the server about the same line again and again.
                if (!p.sink->Send(WM_SUBMIT_PROGRESS, CodeProgress,
                                  setAside ? SubmitLineSetAside : SubmitLineDone))
                    throw std::runtime_error("the window closed during the submission");
                // A line that could not be set aside stays first; the owner
                // has said why.
                if (setAside && p.list->FirstLine() == line)
                    throw std::runtime_error("a refused line could not be set aside");
            }
        },
        p.failureReason);
    p.active->store(false);
    if (ok)
        p.sink->Send(WM_SUBMIT_PROGRESS, CodeFinished);
    else
        p.sink->Post(WM_SUBMIT_PROGRESS, CodeFailed);
}
