/*
 * Turns the fields of a SQL Server setting into a ConnectionSetting, hands the ODBC login made
 * from it to a QSqlDatabase, and sorts query errors into ServerFailure values. ReadSetting fills
 * in the address first, then the login and the security choices. Configure finds the driver before
 * it builds the login, since the connection text differs between drivers. FailureOf goes by the
 * numbers in the statement's own diagnostic records as well as the one in the QSqlError.
 */
#include "catalogue/server/connection/kinds/kinds.h"

#include "catalogue/server/connection/odbc_handles.h"
#include "catalogue/server/connection/odbc_login.h"
#include "catalogue/server/connection/setting_fields.h"

#include <QSqlError>

namespace kind::sqlserver {

using namespace setting_fields;

namespace {

// HOST, HOST\INSTANCE or HOST:PORT, as the setting names the server.
QString Address(const ConnectionSetting& s) {
    // ReadSqlServerAddress refuses a port together with an instance, so for a setting it has read
    // this order drops nothing.
    if (!s.instance.isEmpty())
        return s.host + QLatin1Char('\\') + s.instance;
    if (s.port != 0)
        return s.host + QLatin1Char(':') + QString::number(s.port);
    return s.host;
}

// HOST or HOST\INSTANCE, and no port with an instance: the driver looks the
// instance's port up.
void ReadSqlServerAddress(ConnectionSetting& s, Fields& fields) {
    const QString server = Require(fields, QStringLiteral("server"), QStringLiteral("sqlserver"));
    // Split at the first backslash: DB1\SALES gives host DB1 and instance SALES, while a name with
    // nothing before or after the backslash fails below.
    const qsizetype slash = server.indexOf(QLatin1Char('\\'));
    s.host = slash < 0 ? server : server.left(slash);
    if (slash >= 0) {
        s.instance = server.mid(slash + 1);
        if (s.host.isEmpty() || s.instance.isEmpty())
            Fail(QStringLiteral("'server' names an instance as HOST\\INSTANCE"));
    }
    // No port unless one is given: the driver's default, or the named
    // instance's.
    s.port = TakePort(fields, 0);
    if (s.port != 0 && !s.instance.isEmpty())
        Fail(QStringLiteral("'port' cannot go with a named instance, whose port the driver "
                            "looks up"));
}

void ReadSqlServerSecurity(ConnectionSetting& s, Fields& fields) {
    using Encrypt = ConnectionSetting::Encrypt;
    using Trust = ConnectionSetting::Trust;
    const QString encrypt =
        TakeChoice(fields, QStringLiteral("encrypt"),
                   {QStringLiteral("no"), QStringLiteral("yes"), QStringLiteral("strict")},
                   "no, yes or strict");
    // An empty choice stays DriverDefault, for which the login text gets no encryption keyword at
    // all. Strict is what remains after the other allowed words.
    s.encrypt = encrypt.isEmpty()                 ? Encrypt::DriverDefault
                : encrypt == QLatin1String("no")  ? Encrypt::No
                : encrypt == QLatin1String("yes") ? Encrypt::Yes
                                                  : Encrypt::Strict;
    const QString trust = TakeChoice(fields, QStringLiteral("trustservercertificate"),
                                     {QStringLiteral("yes"), QStringLiteral("no")}, "yes or no");
    s.trustServerCertificate = trust.isEmpty()                 ? Trust::DriverDefault
                               : trust == QLatin1String("yes") ? Trust::Yes
                                                               : Trust::No;
    s.hostNameInCertificate = Take(fields, QStringLiteral("hostnameincertificate"));
}

} // namespace

QString ReadSetting(ConnectionSetting& s, Fields& fields, const QString&) {
    const QString kind = QStringLiteral("sqlserver");
    s.backend = ServerBackend::SqlServer;
    ReadSqlServerAddress(s, fields);
    TakeLogin(s, fields, kind);
    ReadSqlServerSecurity(s, fields);
    RejectLeftovers(fields, kind);
    return QString();
}

QString Configure(QSqlDatabase& db, const ConnectionSetting& s, bool readsOnly) {
    const SqlServerDriverName driver = FindSqlServerDriver();
    // Throws ServerError for what the driver cannot do, before `db` is changed. The three parts
    // belong together, as the last one that is not empty carries the closing ';': with FreeTDS the
    // password pw arrives as "pw;".
    const OdbcLogin login = SqlServerLogin(s, driver, readsOnly);
    db.setDatabaseName(login.connection);
    db.setUserName(login.user);
    db.setPassword(login.password);
    db.setConnectOptions(OdbcTimeouts(s.timeoutSeconds));
    return SqlServerLoginNote(s, driver);
}

// SQL Server's error numbers: 2627 and 2601 duplicate key; 8152 and 2628
// string truncated, 245 and 8114 conversion, 515 NULL, 547 constraint; 208
// no such object.
ServerFailure FailureOf(const QSqlError& e, const QSqlQuery* query) {
    QList<int> codes = odbc_handle::NativeCodes(query);
    // For a duplicate key the records may hold 2627 and 3621 while `e` has only 3621, so the
    // records are needed too. Without a statement handle this code is the only one.
    codes << e.nativeErrorCode().toInt();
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

QString Describe(const ConnectionSetting& s) {
    return QStringLiteral("sqlserver database %1 on %2 as %3").arg(s.database, Address(s), s.user);
}

QString Summary(const ConnectionSetting& s) {
    return QStringLiteral("SQL Server %1, database %2").arg(Address(s), s.database);
}

} // namespace kind::sqlserver
