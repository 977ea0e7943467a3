#include "catalogue/server/connection/server_connection.h"

#include "catalogue/server/connection/connection_sockets.h"
#include "catalogue/server/connection/kinds/kinds.h"
#include "catalogue/server/connection/odbc_handles.h"
#include "catalogue/server/connection/query_failure.h"
#include "catalogue/server/connection/server_kinds.h"

#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlResult>
#include <algorithm>
#include <atomic>

#include <libpq-fe.h>
#include <sql.h>
#include <sqlext.h>

namespace {

std::atomic<int> connectionSerial{0};

// How much longer than the limit a driver behind ODBC is given to end a wait
// by its own time-out, before the connection is dropped under it.
constexpr std::chrono::seconds kOdbcMargin(2);

SqlDialect DialectOf(const ServerKind& kind, const QSqlDatabase& db) {
    if (kind.dialect)
        return *kind.dialect;
    // An ODBC data source may reach any server: Qt asks the driver which.
    const QSqlDriver::DbmsType type =
        db.driver() ? db.driver()->dbmsType() : QSqlDriver::UnknownDbms;
    if (type == QSqlDriver::MSSqlServer || type == QSqlDriver::Sybase)
        return SqlDialect::SqlServer;
    if (type == QSqlDriver::SQLite)
        return SqlDialect::Sqlite;
    return SqlDialect::PostgreSql; // the standard's way, which most servers speak
}

} // namespace

ServerConnection::ServerConnection(const QString& settingText, Mode mode, const QString& baseDir,
                                   Access access)
    : setting_(ConnectionSetting::Parse(settingText, baseDir)),
      database_(QStringLiteral("quillaby-server-%1").arg(connectionSerial.fetch_add(1))) {
    const QString loginNote = AddDatabase(mode, access);
    const std::vector<int> openedSockets = Open(loginNote);
    dialect_ = DialectOf(KindOf(setting_.backend), Database());
    StartWatchdog(openedSockets);
    SetUpSession();
}

ServerConnection::~ServerConnection() = default;

QString ServerConnection::AddDatabase(Mode mode, Access access) {
    const ServerKind& kind = KindOf(setting_.backend);
    // Opening a missing file would quietly create an empty database.
    if (kind.localFile && mode == Mode::ExistingDatabase && !QFileInfo::exists(setting_.database))
        throw ServerError(QStringLiteral("Cannot open the catalogue server: %1 does not exist")
                              .arg(setting_.database)
                              .toStdString());
    QSqlDatabase db = database_.Add(QLatin1String(kind.qtDriver));
    if (!db.isValid())
        throw ServerError("The database driver for this connection setting is not installed");
    return kind.configure(db, setting_, access == Access::ReadsOnly);
}

QString ServerConnection::NoAnswerReason() const {
    return QStringLiteral("the server did not answer within %1 seconds (the time limit set by "
                          "'timeout' in the connection setting)")
        .arg(setting_.timeoutSeconds);
}

std::vector<int> ServerConnection::Open(const QString& loginNote) {
    QSqlDatabase db = Database();
    // The driver's own time-outs bound the login; the queries some drivers
    // run once logged in have none, so the whole open has a limit too. libpq
    // waits up to the limit for each host it tries.
    const std::chrono::seconds limit(setting_.timeoutSeconds);
    const auto openLimit = limit * (1 + std::max<qsizetype>(1, setting_.hosts.size()));
    bool opened = false;
    bool openExpired = false;
    // A file opens without a server to wait for.
    std::vector<int> sockets;
    if (KindOf(setting_.backend).localFile)
        opened = db.open();
    else
        sockets =
            ConnectionSockets::OpenTracked([&] { opened = db.open(); }, openLimit, &openExpired)
                .Fds();
    if (opened)
        return sockets;
    QString reason = openExpired ? NoAnswerReason() : QueryFailureReason(db.lastError());
    if (!openExpired && !loginNote.isEmpty())
        reason += QStringLiteral(" (%1)").arg(loginNote);
    throw ServerError(
        setting_.Redact(QStringLiteral("Cannot connect to %1: %2").arg(setting_.Summary(), reason))
            .toStdString());
}

// A wait past the limit shuts the connection's socket: the waiting call
// returns at once with an error and the connection is given up. The socket
// stays open (and its number the driver's) until the connection goes.
// PostgreSQL names its socket; a driver behind ODBC does not, and has its own
// time-out, which leaves the connection usable: the watchdog only backs it
// up, for a server that stopped answering altogether (psqlODBC leaves the
// limit to the server, which a frozen server never applies).
void ServerConnection::StartWatchdog(const std::vector<int>& openedSockets) {
    const std::chrono::seconds limit(setting_.timeoutSeconds);
    const int socket = KindOf(setting_.backend).watchedSocket(Database());
    if (socket >= 0)
        watchdog_ = std::make_unique<ServerWatchdog>(
            limit, [socket] { ConnectionSockets::ShutDown({socket}); });
    else if (!openedSockets.empty())
        watchdog_ = std::make_unique<ServerWatchdog>(
            limit + kOdbcMargin, [openedSockets] { ConnectionSockets::ShutDown(openedSockets); });
}

void ServerConnection::SetUpSession() {
    // Dates are written and read as UTC wall-clock times: a PostgreSQL
    // session in another zone would move a bound date-time into it. (Other
    // servers reached through ODBC speak the same dialect but may not know
    // the statement.)
    const QSqlDatabase db = Database();
    if (db.driver() && db.driver()->dbmsType() == QSqlDriver::PostgreSQL)
        Run(QStringLiteral("SET TIME ZONE 'UTC'"));
    // A reader waits for a maintainer's open transaction no longer than any
    // other answer. Sent as a plain batch: FreeTDS runs a prepared statement
    // inside sp_prepexec, and a SET made inside a procedure ends with it.
    // Only SQL Server has it, always through ODBC.
    const QString lockTimeout = sql::SetLockTimeout(dialect_, setting_.timeoutSeconds * 1000);
    if (!lockTimeout.isEmpty())
        RunOdbcBatch(lockTimeout);
}

QString ServerConnection::PasswordVerifier(const QString& role, const QString& password) const {
    PGconn* connection = kind::postgresql::Handle(Database());
    if (!connection)
        throw ServerError("A password verifier needs a PostgreSQL connection");
    char* verifier = PQencryptPasswordConn(connection, password.toUtf8().constData(),
                                           role.toUtf8().constData(), "scram-sha-256");
    if (!verifier)
        Fail(QStringLiteral("Making the role's password verifier"),
             QString::fromUtf8(PQerrorMessage(connection)).trimmed());
    const QString out = QString::fromLatin1(verifier);
    PQfreemem(verifier);
    return out;
}

QSqlQuery ServerConnection::Run(const QString& sql, const QVariantList& values) {
    // Statements without values run directly: PostgreSQL cannot prepare
    // utility statements such as CREATE TABLE. ODBC prepares them all, so
    // that each statement carries the query time-out.
    if (values.isEmpty() && !KindOf(setting_.backend).throughOdbc)
        return RunDirect(sql);
    QSqlQuery query = Prepare(sql);
    const QString step = sql::StepOf(sql);
    Execute(query, values, step);
    if (!query.isSelect())
        Release(query, step); // nothing to read
    return query;
}

QSqlQuery ServerConnection::RunDirect(const QString& sql) {
    QSqlQuery query(Database());
    query.setForwardOnly(true);
    ServerWatchdog::Scope limit(watchdog_.get());
    if (!query.exec(sql))
        FailAfterWait(sql::StepOf(sql), query);
    if (!query.isSelect())
        Release(query, sql::StepOf(sql)); // nothing to read
    return query;
}

void ServerConnection::RunOdbcBatch(const QString& sql) {
    // Qt sets no query time-out on a statement it runs directly, so the
    // statement is made here on the connection's own handle.
    const QSqlDatabase db = Database();
    SQLHANDLE connection = odbc_handle::HandleOf(db.driver() ? db.driver()->handle() : QVariant());
    if (!connection)
        Fail(sql::StepOf(sql), QStringLiteral("the ODBC connection has no handle"));
    SQLHANDLE statement = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, connection, &statement)))
        Fail(sql::StepOf(sql), QStringLiteral("no statement could be made on the connection"));
    odbc_handle::LimitStatement(statement, setting_.timeoutSeconds);
    QByteArray text = sql.toUtf8();
    const SQLRETURN r = Bounded([&] {
        return SQLExecDirect(statement, reinterpret_cast<SQLCHAR*>(text.data()),
                             SQLINTEGER(text.size()));
    });
    const bool failed = !SQL_SUCCEEDED(r) && r != SQL_NO_DATA;
    const QString reason =
        failed
            ? QueryFailureReason(
                  QString(), odbc_handle::DiagnosticsOf(statement).messages.join(QLatin1Char('\n')),
                  QString(), sql)
            : QString();
    SQLFreeHandle(SQL_HANDLE_STMT, statement);
    if (failed)
        Fail(sql::StepOf(sql), reason);
}

QSqlQuery ServerConnection::Prepare(const QString& sql) {
    QSqlQuery query(Database());
    query.setForwardOnly(true);
    ServerWatchdog::Scope limit(watchdog_.get());
    if (!query.prepare(sql))
        FailAfterWait(sql::StepOf(sql), query);
    LimitStatement(query);
    return query;
}

void ServerConnection::Execute(QSqlQuery& query, const QVariantList& values, const QString& what) {
    ServerWatchdog::Scope limit(watchdog_.get());
    for (qsizetype i = 0; i < values.size(); ++i)
        query.bindValue(int(i), sql::BoundValue(dialect_, values.at(i)));
    if (!query.exec())
        FailAfterWait(what, query);
}

std::optional<QVariant> ServerConnection::FirstValue(const QString& sql,
                                                     const QVariantList& values) {
    QSqlQuery query = Run(sql, values);
    std::optional<QVariant> value;
    if (Next(query))
        value = query.value(0);
    // Done before anything else runs: without MARS, SQL Server refuses a
    // statement while another still has rows to give.
    Release(query, sql::StepOf(sql));
    return value;
}

bool ServerConnection::Next(QSqlQuery& query) const {
    ServerWatchdog::Scope limit(watchdog_.get());
    if (query.next())
        return true;
    // A dropped connection may read as the end of the rows.
    if (query.lastError().isValid() || (watchdog_ && watchdog_->Expired()))
        FailAfterWait(sql::StepOf(query.lastQuery()) + QStringLiteral(" (reading its rows)"),
                      query);
    const QString what = sql::StepOf(query.lastQuery()) + QStringLiteral(" (ending it)");
    Release(query, what);
    return false;
}

void ServerConnection::Release(QSqlQuery& query, const QString& what) const {
    // The driver reads the server's last messages when it lets a result go:
    // here, under the limit, rather than when the query is destroyed.
    ServerWatchdog::Scope limit(watchdog_.get());
    query.clear();
    if (watchdog_ && watchdog_->Expired())
        FailAfterWait(what, query);
}

void ServerConnection::FailAfterWait(const QString& what, const QSqlQuery& query) const {
    const QSqlError error = query.lastError();
    if (watchdog_ && watchdog_->Expired())
        throw ServerError(
            QStringLiteral("%1 failed: %2").arg(what.simplified(), NoAnswerReason()).toStdString());
    Fail(what, QueryFailureReason(error, query.lastQuery()),
         KindOf(setting_.backend).failureOf(error, &query));
}

void ServerConnection::LimitStatement(QSqlQuery& query) const {
    if (!KindOf(setting_.backend).throughOdbc)
        return;
    void* statement = odbc_handle::HandleOf(query.result() ? query.result()->handle() : QVariant());
    if (statement)
        odbc_handle::LimitStatement(statement, setting_.timeoutSeconds);
}

void ServerConnection::Fail(const QString& what, const QString& reason, ServerFailure kind) const {
    throw ServerError(
        setting_.Redact(QStringLiteral("%1 failed: %2").arg(what.simplified(), reason))
            .toStdString(),
        kind);
}
