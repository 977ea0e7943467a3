#pragma once

#include "catalogue/server/connection/connection_setting.h"
#include "catalogue/server/connection/scoped_database.h"
#include "catalogue/server/connection/server_watchdog.h"
#include "catalogue/server/sql/statements.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariantList>
#include <memory>
#include <optional>
#include <vector>

// One connection to the catalogue server, owned by the thread that opens it
// and removed when it goes. Every statement takes its outside values as bound
// parameters; failures throw ServerError with the password taken out.
//
// No wait for the server lasts longer than the setting's time limit: the
// connection itself (each driver's login time-out), and each statement's
// first result and each next row (PostgreSQL: a watchdog that shuts the
// connection's socket; ODBC: the statement's query time-out; SQLite: the
// busy time-out). When it passes, the call throws ServerError naming it.
class ServerConnection {
public:
    enum class Mode { ExistingDatabase, CreateDatabase };
    // What the connection is for. One that only reads may be served by a
    // replica: PostgreSQL's target_session_attrs of the setting (a standby
    // first, given several hosts), SQL Server's read-only intent. One that
    // writes asks for the primary.
    enum class Access { Writes, ReadsOnly };

    explicit ServerConnection(const QString& settingText, Mode mode = Mode::ExistingDatabase,
                              const QString& baseDir = QString(), Access access = Access::Writes);
    ServerConnection(const QString& settingText, Access access)
        : ServerConnection(settingText, Mode::ExistingDatabase, QString(), access) {}
    ~ServerConnection();

    ServerConnection(const ServerConnection&) = delete;
    ServerConnection& operator=(const ServerConnection&) = delete;

    // Runs a statement and returns its forward-only result, positioned before
    // the first row; a statement without rows is released at once.
    QSqlQuery Run(const QString& sql, const QVariantList& values = {});

    // Prepares a statement to be run many times with Execute: forward-only,
    // with the time limit.
    QSqlQuery Prepare(const QString& sql);
    // Binds `values` (texts the way the dialect wants them) and runs it;
    // `what` names it in a failure.
    void Execute(QSqlQuery& query, const QVariantList& values, const QString& what);

    // The first column of the first row, if there is a row; the result is
    // finished before this returns.
    std::optional<QVariant> FirstValue(const QString& sql, const QVariantList& values = {});

    ServerBackend Backend() const { return setting_.backend; }
    SqlDialect Dialect() const { return dialect_; }
    const ConnectionSetting& Setting() const { return setting_; }
    QSqlDatabase Database() const { return database_.Get(); }

    // Runs `work`, a call that waits for the server outside a statement (a
    // transaction's start or end), under the time limit.
    template <typename Work> auto Bounded(Work&& work) {
        ServerWatchdog::Scope limit(watchdog_.get());
        return work();
    }
    // Lets `query`'s result go under the time limit (the query is empty
    // afterwards): a driver reads what is left of it, the server's last
    // messages, when it lets it go, which a destroyed query would do with no
    // limit. Run and Next do it for results they end; a caller that stops
    // reading early does it before doing anything else. `what` names the
    // step in a failure.
    void Release(QSqlQuery& query, const QString& what) const;
    // True once a wait has passed the time limit: the connection is gone.
    bool TimedOut() const { return watchdog_ && watchdog_->Expired(); }

    // Moves `query` to its next row; false after the last one, when the
    // result has been released (see Release). A row that could not be fetched (the connection
    // dropped part-way through a result) reads as the end to
    // QSqlQuery::next(), so that throws ServerError here instead of passing
    // for a shorter result.
    bool Next(QSqlQuery& query) const;

    // PostgreSQL: the SCRAM verifier of `password` for `role`, made by the
    // client library (the password itself never goes to the server).
    // Throws ServerError.
    QString PasswordVerifier(const QString& role, const QString& password) const;

    // Throws ServerError for `what` with the driver's reason, password hidden.
    [[noreturn]] void Fail(const QString& what, const QString& reason,
                           ServerFailure kind = ServerFailure::Other) const;

private:
    // The steps of opening: the driver's connection with the setting's
    // fields (returns the kind's note on a failed login), the open itself
    // under the time limit (returns the sockets it opened), the watchdog over
    // the connection's waits, and the session's settings.
    QString AddDatabase(Mode mode, Access access);
    std::vector<int> Open(const QString& loginNote);
    void StartWatchdog(const std::vector<int>& openedSockets);
    void SetUpSession();
    // "the server did not answer within N seconds (...)", for failures.
    QString NoAnswerReason() const;

    // Runs a statement without values as it is, unprepared.
    QSqlQuery RunDirect(const QString& sql);
    // The same through ODBC, as a plain batch with the query time-out.
    void RunOdbcBatch(const QString& sql);
    // Throws when the time limit ended the last wait, else Fail(what, the
    // query's error).
    [[noreturn]] void FailAfterWait(const QString& what, const QSqlQuery& query) const;
    void LimitStatement(QSqlQuery& query) const;

    ConnectionSetting setting_;
    // Before the watchdog: members go in reverse order, so the watchdog is
    // stopped before the connection closes, in the destructor as when the
    // constructor throws.
    ScopedDatabase database_;
    SqlDialect dialect_ = SqlDialect::Sqlite;
    std::unique_ptr<ServerWatchdog> watchdog_;
};
