/*
 * Reads a driver=odbc setting by taking out the fields it knows and keeping the rest as text for
 * ODBC, then fills in the database object's login from the result. The known fields must be taken
 * first, because whatever is still in the list ends up in the connection string and in the shown
 * text.
 */
#include "catalogue/server/connection/kinds/kinds.h"

#include "catalogue/server/connection/odbc_login.h"

namespace kind::odbc {

using namespace setting_fields;

// driver=odbc: a data source and its own fields. Returns the string as it
// may be shown, the password starred out.
QString ReadSetting(ConnectionSetting& s, Fields& fields, const QString&) {
    s.backend = ServerBackend::Odbc;
    s.timeoutSeconds = TakeTimeout(fields);
    TakeCaFile(s, fields);
    s.dsn = Require(fields, QStringLiteral("dsn"), QStringLiteral("odbc"));
    s.user = Take(fields, QStringLiteral("uid"));
    if (s.user.isEmpty())
        s.user = Take(fields, QStringLiteral("user"));
    // Both keys are taken even if the first held a password, so that neither is left among the
    // fields shown as written. If both are filled, password wins over pwd.
    for (const char* key : {"pwd", "password"}) {
        const QString password = Take(fields, QLatin1String(key));
        if (!password.isEmpty())
            s.password = password;
    }
    QStringList parts;
    // Values are braced again where needed: a;b becomes {a;b} and stays one field.
    for (const Field& f : std::as_const(fields))
        parts << f.key + QLatin1Char('=') + OdbcValue(f.value);
    s.odbc = parts.join(QLatin1Char(';'));
    QStringList shown = {QStringLiteral("dsn=") + OdbcValue(s.dsn)};
    if (!s.user.isEmpty())
        shown << QStringLiteral("uid=") + OdbcValue(s.user);
    // The stars are a fixed number, so they don't give away the password's length.
    if (!s.password.isEmpty())
        shown << QStringLiteral("pwd=********");
    if (!s.odbc.isEmpty())
        shown << s.odbc;
    return shown.join(QLatin1Char(';'));
}

QString Configure(QSqlDatabase& db, const ConnectionSetting& s, bool) {
    const OdbcLogin login = OdbcSettingLogin(s);
    db.setDatabaseName(login.connection);
    db.setUserName(login.user);
    db.setPassword(login.password);
    db.setConnectOptions(OdbcTimeouts(s.timeoutSeconds));
    return QString();
}

QString Describe(const ConnectionSetting& s) {
    return QStringLiteral("odbc connection %1").arg(s.Redact(s.OdbcShown()));
}

QString Summary(const ConnectionSetting& s) {
    return s.Redact(s.OdbcSummary());
}

} // namespace kind::odbc
