#include "catalogue/server/connection/kinds/kinds.h"

#include "catalogue/server/connection/setting_fields.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QVariant>

#include <libpq-fe.h>

namespace kind::postgresql {

using namespace setting_fields;

namespace {

// libpq's options beyond Qt's fields: the time-out, the ports when there are
// several (Qt takes one), and which server of several to settle on. Every
// value was checked when the setting was read (digits, commas, a known
// word), so none can add an option of its own.
QString Options(const ConnectionSetting& s, bool readsOnly) {
    QStringList options{QStringLiteral("connect_timeout=%1").arg(s.timeoutSeconds)};
    if (s.ports.size() > 1) {
        QStringList ports;
        for (int port : s.ports)
            ports << QString::number(port);
        options << QStringLiteral("port=") + ports.join(QLatin1Char(','));
    }
    if (!readsOnly && s.hosts.size() > 1)
        options << QStringLiteral("target_session_attrs=read-write");
    else if (readsOnly && !s.readSessionAttrs.isEmpty())
        options << QStringLiteral("target_session_attrs=") + s.readSessionAttrs;
    return options.join(QLatin1Char(';'));
}

// host:port, for each host of the setting.
QString Addresses(const ConnectionSetting& s) {
    QStringList out;
    for (qsizetype i = 0; i < s.hosts.size(); ++i)
        out << s.hosts.at(i) + QLatin1Char(':') +
                   QString::number(s.ports.size() == 1 ? s.ports.first() : s.ports.at(i));
    return out.join(QLatin1Char(','));
}

} // namespace

QString ReadSetting(ConnectionSetting& s, Fields& fields, const QString&) {
    const QString kind = QStringLiteral("postgresql");
    s.backend = ServerBackend::PostgreSql;
    TakeHostsAndPorts(s, fields);
    TakeLogin(s, fields, kind);
    s.readSessionAttrs = TakeSessionAttrs(fields);
    // With one host there is nothing to choose: asking would cost a second
    // login whenever that host is not what was asked for.
    if (s.readSessionAttrs.isEmpty() && s.hosts.size() > 1)
        s.readSessionAttrs = QStringLiteral("prefer-standby");
    RejectLeftovers(fields, kind);
    return QString();
}

QString Configure(QSqlDatabase& db, const ConnectionSetting& s, bool readsOnly) {
    db.setHostName(s.host);
    db.setPort(s.ports.size() == 1 ? s.port : -1);
    db.setDatabaseName(s.database);
    db.setUserName(s.user);
    db.setPassword(s.password);
    db.setConnectOptions(Options(s, readsOnly));
    return QString();
}

PGconn* Handle(const QSqlDatabase& db) {
    if (!db.driver())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    // Qt names the type by the struct behind PGconn.
    if (qstrcmp(handle.typeName(), "pg_conn*") != 0 && qstrcmp(handle.typeName(), "PGconn*") != 0)
        return nullptr;
    return *static_cast<PGconn* const*>(handle.data());
}

// PostgreSQL names its socket: the watchdog shuts it.
int Socket(const QSqlDatabase& db) {
    PGconn* connection = Handle(db);
    return connection ? PQsocket(connection) : -1;
}

ServerFailure FailureOf(const QSqlError& e, const QSqlQuery*) {
    // SQLSTATE: 23505 unique violation; class 22 data exception, class 23
    // integrity constraint, class 54 program limit (a value too large for an
    // index).
    const QString code = e.nativeErrorCode();
    if (code == QLatin1String("23505"))
        return ServerFailure::Duplicate;
    if (code == QLatin1String("42P01")) // undefined table
        return ServerFailure::NoTable;
    if (code.startsWith(QLatin1String("22")) || code.startsWith(QLatin1String("23")) ||
        code.startsWith(QLatin1String("54")))
        return ServerFailure::Refused;
    return ServerFailure::Other;
}

QString Describe(const ConnectionSetting& s) {
    return QStringLiteral("postgresql database %1 on %2 as %3")
        .arg(s.database, Addresses(s), s.user);
}

QString Summary(const ConnectionSetting& s) {
    return QStringLiteral("PostgreSQL server %1, database %2").arg(Addresses(s), s.database);
}

} // namespace kind::postgresql
