/*
 * Runs a transaction's start, commit and rollback under the connection's time limit, throwing when
 * the start or commit fails but ignoring a failed rollback, which happens in the destructor.
 */
#include "catalogue/server/connection/server_transaction.h"

#include "catalogue/server/connection/query_failure.h"

#include <QSqlError>

namespace {

[[noreturn]] void FailTransaction(ServerConnection& server, const QString& what,
                                  const QSqlDatabase& db) {
    server.Fail(what, server.TimedOut()
                          ? QStringLiteral("the server did not answer within %1 seconds")
                                .arg(server.Setting().timeoutSeconds)
                          : QueryFailureReason(db.lastError()));
}

} // namespace

ServerTransaction::ServerTransaction(ServerConnection& server) : server_(server) {
    QSqlDatabase db = server_.Database();
    if (!server_.Bounded([&] { return db.transaction(); }))
        FailTransaction(server_, QStringLiteral("Starting a transaction"), db);
}

ServerTransaction::~ServerTransaction() {
    // After a time-out the connection has been given up, so no rollback is sent over it.
    if (!done_ && !server_.TimedOut()) {
        QSqlDatabase db = server_.Database();
        server_.Bounded([&] { return db.rollback(); });
    }
}

void ServerTransaction::Commit() {
    QSqlDatabase db = server_.Database();
    if (!server_.Bounded([&] { return db.commit(); }))
        FailTransaction(server_, QStringLiteral("Committing the transaction"), db);
    // Reached only when the commit succeeded; after a failed one the destructor still tries to
    // roll back, unless the wait timed out.
    done_ = true;
}
