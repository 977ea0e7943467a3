#include "catalogue/server/server_connection.h"

#include "catalogue/server/connection_sockets.h"
#include "catalogue/server/odbc_login.h"
#include "catalogue/server/query_failure.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlResult>
#include <algorithm>
#include <atomic>

#include <libpq-fe.h>
#include <sql.h>
#include <sqlext.h>
#include <sys/socket.h>

namespace {

std::atomic<int> connectionSerial{0};

// How much longer than the limit a driver behind ODBC is given to end a wait
// by its own time-out, before the connection is dropped under it.
constexpr std::chrono::seconds kOdbcMargin(2);

// The diagnostic records a statement handle holds: each one's native error
// code and message. Qt keeps only the last record's code, and SQL Server
// follows the error that tells what failed (a duplicate key, a NULL) with
// 3621 "The statement has been terminated", which the driver gives last.
struct OdbcDiagnostics {
    QList<int> codes;
    QStringList messages;
};

OdbcDiagnostics DiagnosticsOf(SQLHANDLE statement) {
    OdbcDiagnostics out;
    for (SQLSMALLINT record = 1;; ++record) {
        SQLCHAR state[SQL_SQLSTATE_SIZE + 1];
        SQLCHAR message[SQL_MAX_MESSAGE_LENGTH];
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        const SQLRETURN r = SQLGetDiagRec(SQL_HANDLE_STMT, statement, record, state, &native,
                                          message, SQLSMALLINT(sizeof message), &length);
        if (!SQL_SUCCEEDED(r))
            break;
        out.codes << int(native);
        out.messages << QString::fromUtf8(reinterpret_cast<const char*>(message),
                                          qMin<qsizetype>(length, sizeof message - 1));
    }
    return out;
}

// The native codes of a failed query's records, where Qt gives its handle.
QList<int> OdbcNativeCodes(const QSqlQuery* query) {
    const QVariant handle = query && query->result() ? query->result()->handle() : QVariant();
    if (handle.metaType() != QMetaType::fromType<SQLHANDLE>())
        return {};
    const SQLHANDLE statement = *static_cast<const SQLHANDLE*>(handle.data());
    return statement ? DiagnosticsOf(statement).codes : QList<int>();
}

// SQL Server's error numbers: 2627 and 2601 duplicate key; 8152 and 2628
// string truncated, 245 and 8114 conversion, 515 NULL, 547 constraint; 208
// no such object.
ServerFailure SqlServerFailure(const QList<int>& codes) {
    if (codes.contains(2627) || codes.contains(2601))
        return ServerFailure::Duplicate;
    if (codes.contains(208))
        return ServerFailure::NoTable;
    for (int refused : {8152, 2628, 245, 8114, 515, 547}) {
        if (codes.contains(refused))
            return ServerFailure::Refused;
    }
    return ServerFailure::Other;
}

// Tells a statement the server refused for the values it was given from one
// that failed for any other reason, by the codes each server gives.
ServerFailure FailureOf(ServerBackend backend, const QSqlError& e, const QSqlQuery* query) {
    const QString code = e.nativeErrorCode();
    switch (backend) {
    case ServerBackend::PostgreSql:
        // SQLSTATE: 23505 unique violation; class 22 data exception, class 23
        // integrity constraint, class 54 program limit (a value too large
        // for an index).
        if (code == QLatin1String("23505"))
            return ServerFailure::Duplicate;
        if (code == QLatin1String("42P01")) // undefined table
            return ServerFailure::NoTable;
        if (code.startsWith(QLatin1String("22")) || code.startsWith(QLatin1String("23")) ||
            code.startsWith(QLatin1String("54")))
            return ServerFailure::Refused;
        return ServerFailure::Other;
    case ServerBackend::Sqlite: {
        // Extended result codes: the low byte is the primary code.
        const int number = code.toInt();
        if (number == 2067 /* CONSTRAINT_UNIQUE */ || number == 1555 /* PRIMARYKEY */)
            return ServerFailure::Duplicate;
        // SQLite names no code of its own for it.
        if (e.databaseText().startsWith(QLatin1String("no such table")))
            return ServerFailure::NoTable;
        const int primary = number & 0xFF;
        if (primary == 18 /* TOOBIG */ || primary == 19 /* CONSTRAINT */ ||
            primary == 20 /* MISMATCH */)
            return ServerFailure::Refused;
        return ServerFailure::Other;
    }
    case ServerBackend::SqlServer:
    case ServerBackend::Odbc: {
        QList<int> codes = OdbcNativeCodes(query);
        codes << code.toInt();
        return SqlServerFailure(codes);
    }
    }
    return ServerFailure::Other;
}

// Login and connection time-outs of the ODBC driver manager, in seconds.
QString OdbcTimeouts(int seconds) {
    return QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1;SQL_ATTR_CONNECTION_TIMEOUT=%1").arg(seconds);
}

// The libpq connection behind an open PostgreSQL connection, or null.
PGconn* PostgresHandle(const QSqlDatabase& db) {
    if (!db.driver())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    // Qt names the type by the struct behind PGconn.
    if (qstrcmp(handle.typeName(), "pg_conn*") != 0 && qstrcmp(handle.typeName(), "PGconn*") != 0)
        return nullptr;
    return *static_cast<PGconn* const*>(handle.data());
}

// The socket of an open PostgreSQL connection, or -1.
int PostgresSocket(const QSqlDatabase& db) {
    PGconn* connection = PostgresHandle(db);
    return connection ? PQsocket(connection) : -1;
}

// libpq's options beyond Qt's fields: the time-out, the ports when there are
// several (Qt takes one), and which server of several to settle on. Every
// value was checked when the setting was read (digits, commas, a known
// word), so none can add an option of its own.
QString PostgresOptions(const ConnectionSetting& s, ServerConnection::Access access) {
    QStringList options{QStringLiteral("connect_timeout=%1").arg(s.timeoutSeconds)};
    if (s.ports.size() > 1) {
        QStringList ports;
        for (int port : s.ports)
            ports << QString::number(port);
        options << QStringLiteral("port=") + ports.join(QLatin1Char(','));
    }
    if (access == ServerConnection::Access::Writes && s.hosts.size() > 1)
        options << QStringLiteral("target_session_attrs=read-write");
    else if (access == ServerConnection::Access::ReadsOnly && !s.readSessionAttrs.isEmpty())
        options << QStringLiteral("target_session_attrs=") + s.readSessionAttrs;
    return options.join(QLatin1Char(';'));
}

SqlDialect DialectOf(ServerBackend backend, const QSqlDatabase& db) {
    switch (backend) {
    case ServerBackend::Sqlite:
        return SqlDialect::Sqlite;
    case ServerBackend::PostgreSql:
        return SqlDialect::PostgreSql;
    case ServerBackend::SqlServer:
        return SqlDialect::SqlServer;
    case ServerBackend::Odbc:
        break;
    }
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
      name_(QStringLiteral("quillaby-server-%1").arg(connectionSerial.fetch_add(1))) {
    QSqlDatabase db;
    // What a failed login may mean that the driver's words do not say.
    QString loginNote;
    switch (setting_.backend) {
    case ServerBackend::Sqlite:
        // Opening a missing file would quietly create an empty database.
        if (mode == Mode::ExistingDatabase && !QFileInfo::exists(setting_.database))
            throw ServerError(QStringLiteral("Cannot open the catalogue server: %1 does not exist")
                                  .arg(setting_.database)
                                  .toStdString());
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(setting_.database);
        db.setConnectOptions(
            QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(setting_.timeoutSeconds * 1000));
        break;
    case ServerBackend::PostgreSql:
        db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name_);
        db.setHostName(setting_.host);
        db.setPort(setting_.ports.size() == 1 ? setting_.port : -1);
        db.setDatabaseName(setting_.database);
        db.setUserName(setting_.user);
        db.setPassword(setting_.password);
        db.setConnectOptions(PostgresOptions(setting_, access));
        break;
    case ServerBackend::SqlServer:
    case ServerBackend::Odbc: {
        const bool sqlServer = setting_.backend == ServerBackend::SqlServer;
        const SqlServerDriverName driver =
            sqlServer ? FindSqlServerDriver() : SqlServerDriverName{};
        const OdbcLogin login = sqlServer
                                    ? SqlServerLogin(setting_, driver, access == Access::ReadsOnly)
                                    : OdbcSettingLogin(setting_);
        if (sqlServer)
            loginNote = SqlServerLoginNote(setting_, driver);
        db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), name_);
        db.setDatabaseName(login.connection);
        db.setUserName(login.user);
        db.setPassword(login.password);
        db.setConnectOptions(OdbcTimeouts(setting_.timeoutSeconds));
        break;
    }
    }
    if (!db.isValid()) {
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name_);
        throw ServerError("The database driver for this connection setting is not installed");
    }
    // The driver's own time-outs bound the login; the queries some drivers
    // run once logged in have none, so the whole open has a limit too. libpq
    // waits up to the limit for each host it tries.
    const std::chrono::seconds limit(setting_.timeoutSeconds);
    const auto openLimit = limit * (1 + std::max<qsizetype>(1, setting_.hosts.size()));
    bool opened = false;
    bool openExpired = false;
    // A SQLite file opens without a server to wait for.
    const ConnectionSockets sockets =
        setting_.backend == ServerBackend::Sqlite
            ? ConnectionSockets()
            : ConnectionSockets::OpenTracked([&] { opened = db.open(); }, openLimit, &openExpired);
    if (setting_.backend == ServerBackend::Sqlite)
        opened = db.open();
    if (!opened) {
        QString reason =
            openExpired ? QStringLiteral("the server did not answer within %1 seconds (the time "
                                         "limit set by 'timeout' in the connection setting)")
                              .arg(setting_.timeoutSeconds)
                        : QueryFailureReason(db.lastError());
        if (!openExpired && !loginNote.isEmpty())
            reason += QStringLiteral(" (%1)").arg(loginNote);
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name_);
        throw ServerError(
            setting_
                .Redact(QStringLiteral("Cannot connect to %1: %2").arg(setting_.Summary(), reason))
                .toStdString());
    }
    dialect_ = DialectOf(setting_.backend, db);
    // A wait past the limit shuts the connection's socket: the waiting call
    // returns at once with an error and the connection is given up. The
    // socket stays open (and its number the driver's) until the connection
    // goes. PostgreSQL names its socket; a driver behind ODBC does not, and
    // has its own time-out, which leaves the connection usable: the watchdog
    // only backs it up, for a server that stopped answering altogether
    // (psqlODBC leaves the limit to the server, which a frozen server never
    // applies).
    const int socket = setting_.backend == ServerBackend::PostgreSql ? PostgresSocket(db) : -1;
    if (socket >= 0)
        watchdog_ = std::make_unique<ServerWatchdog>(
            limit, [socket] { ConnectionSockets::ShutDown({socket}); });
    else if (!sockets.Fds().empty())
        watchdog_ = std::make_unique<ServerWatchdog>(
            limit + kOdbcMargin, [fds = sockets.Fds()] { ConnectionSockets::ShutDown(fds); });
    try {
        // Dates are written and read as UTC wall-clock times: a PostgreSQL
        // session in another zone would move a bound date-time into it.
        // (Other servers reached through ODBC speak the same dialect but
        // may not know the statement.)
        if (db.driver() && db.driver()->dbmsType() == QSqlDriver::PostgreSQL)
            Run(QStringLiteral("SET TIME ZONE 'UTC'"));
        // A reader waits for a maintainer's open transaction no longer than
        // any other answer. Sent as a plain batch: FreeTDS runs a prepared
        // statement inside sp_prepexec, and a SET made inside a procedure
        // ends with it. Only SQL Server has it, always through ODBC.
        const QString lockTimeout = sql::SetLockTimeout(dialect_, setting_.timeoutSeconds * 1000);
        if (!lockTimeout.isEmpty())
            RunOdbcBatch(lockTimeout);
    } catch (...) {
        // No destructor runs for a constructor that throws.
        watchdog_.reset();
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name_);
        throw;
    }
}

QString ServerConnection::PasswordVerifier(const QString& role, const QString& password) const {
    PGconn* connection = PostgresHandle(Database());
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

ServerConnection::~ServerConnection() {
    watchdog_.reset();
    {
        QSqlDatabase db = QSqlDatabase::database(name_, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(name_);
}

QSqlQuery ServerConnection::Run(const QString& sql, const QVariantList& values) {
    // Statements without values run directly: PostgreSQL cannot prepare
    // utility statements such as CREATE TABLE. ODBC prepares them all, so
    // that each statement carries the query time-out.
    const bool odbc =
        setting_.backend == ServerBackend::SqlServer || setting_.backend == ServerBackend::Odbc;
    if (values.isEmpty() && !odbc)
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
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (handle.metaType() != QMetaType::fromType<SQLHANDLE>())
        Fail(sql::StepOf(sql), QStringLiteral("the ODBC connection has no handle"));
    SQLHANDLE statement = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT,
                                      *static_cast<const SQLHANDLE*>(handle.data()), &statement)))
        Fail(sql::StepOf(sql), QStringLiteral("no statement could be made on the connection"));
    SQLSetStmtAttr(statement, SQL_ATTR_QUERY_TIMEOUT,
                   reinterpret_cast<SQLPOINTER>(SQLULEN(setting_.timeoutSeconds)), 0);
    QByteArray text = sql.toUtf8();
    const SQLRETURN r = Bounded([&] {
        return SQLExecDirect(statement, reinterpret_cast<SQLCHAR*>(text.data()),
                             SQLINTEGER(text.size()));
    });
    const bool failed = !SQL_SUCCEEDED(r) && r != SQL_NO_DATA;
    const QString reason =
        failed ? QueryFailureReason(QString(),
                                    DiagnosticsOf(statement).messages.join(QLatin1Char('\n')),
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
            QStringLiteral("%1 failed: the server did not answer within %2 seconds (the time "
                           "limit set by 'timeout' in the connection setting)")
                .arg(what.simplified())
                .arg(setting_.timeoutSeconds)
                .toStdString());
    Fail(what, QueryFailureReason(error, query.lastQuery()),
         FailureOf(setting_.backend, error, &query));
}

void ServerConnection::LimitStatement(QSqlQuery& query) const {
    if (setting_.backend != ServerBackend::SqlServer && setting_.backend != ServerBackend::Odbc)
        return;
    const QVariant handle = query.result() ? query.result()->handle() : QVariant();
    if (handle.metaType() != QMetaType::fromType<SQLHANDLE>())
        return;
    const SQLHANDLE statement = *static_cast<const SQLHANDLE*>(handle.data());
    if (statement)
        SQLSetStmtAttr(statement, SQL_ATTR_QUERY_TIMEOUT,
                       reinterpret_cast<SQLPOINTER>(SQLULEN(setting_.timeoutSeconds)), 0);
}

void ServerConnection::Fail(const QString& what, const QString& reason, ServerFailure kind) const {
    throw ServerError(
        setting_.Redact(QStringLiteral("%1 failed: %2").arg(what.simplified(), reason))
            .toStdString(),
        kind);
}
