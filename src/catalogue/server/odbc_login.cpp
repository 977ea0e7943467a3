#include "catalogue/server/odbc_login.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <functional>

namespace {

[[noreturn]] void Fail(const QString& why) {
    throw ServerError(QStringLiteral("Connection setting: %1").arg(why).toStdString());
}

bool LooksLikeWholeString(const QString& text) {
    return text.contains(QLatin1String("DRIVER="), Qt::CaseInsensitive) ||
           text.contains(QLatin1String("SERVER="), Qt::CaseInsensitive);
}

// The data source `name` with more `fields`, in the form Qt turns into
// "DSN=name;fields" and nothing else.
QString DataSource(const QString& name, const QString& fields) {
    if (name.contains(QLatin1String(".dsn"), Qt::CaseInsensitive))
        Fail(QStringLiteral("a data source name holding '.dsn' is taken for a file by the ODBC "
                            "layer: rename the data source"));
    const QString rest = fields.isEmpty() ? QString() : QLatin1Char(';') + fields;
    if (rest.contains(QLatin1String(".dsn"), Qt::CaseInsensitive))
        Fail(QStringLiteral("no field of a data source setting may hold '.dsn'"));
    // With DRIVER= or SERVER= among the fields Qt writes nothing before the
    // text, so the name is given its key here.
    if (LooksLikeWholeString(rest))
        return QStringLiteral("DSN=") + OdbcValue(name) + rest;
    return OdbcValue(name) + rest;
}

const char* YesNo(bool yes) {
    return yes ? "yes" : "no";
}

// A value as FreeTDS 1.3 reads it back: a braced value ends at the first "};"
// and "}}" is not undone, so only a value holding ';' or starting with '{'
// is braced, and its braces hold it as it is. Edge spaces are kept as
// written either way. A value holding "};" cannot be written at all.
QString FreeTdsValue(const QString& value, const char* key) {
    if (!value.contains(QLatin1Char(';')) && !value.startsWith(QLatin1Char('{')))
        return value;
    if (value.contains(QLatin1String("};")))
        Fail(QStringLiteral("the value of '%1' holds \"};\", which FreeTDS cannot read from a "
                            "connection string")
                 .arg(QLatin1String(key)));
    return QLatin1Char('{') + value + QLatin1Char('}');
}

// Ended by ';', so that the NUL after it is an empty field (see OdbcLogin).
QString Ended(const QString& text) {
    return text.endsWith(QLatin1Char(';')) ? text : text + QLatin1Char(';');
}

// The login for `connection`, its values written by `encode`; whichever
// field comes last is ended by ';'.
OdbcLogin Login(const QString& connection, const QString& user, const QString& password,
                const std::function<QString(const QString&, const char*)>& encode) {
    OdbcLogin login{connection, user.isEmpty() ? QString() : encode(user, "user"),
                    password.isEmpty() ? QString() : encode(password, "password")};
    if (!login.password.isEmpty())
        login.password += QLatin1Char(';');
    else if (!login.user.isEmpty())
        login.user += QLatin1Char(';');
    else
        login.connection = Ended(login.connection);
    return login;
}

QString StandardValue(const QString& value, const char*) {
    return OdbcValue(value);
}

} // namespace

QString NewestMicrosoftDriver(const QString& odbcinst) {
    static const QRegularExpression section(
        QStringLiteral("^\\s*\\[(ODBC Driver (\\d+) for SQL Server)\\]\\s*$"),
        QRegularExpression::MultilineOption);
    QString best;
    int bestVersion = -1;
    for (const QRegularExpressionMatch& m : section.globalMatch(odbcinst)) {
        const int version = m.captured(2).toInt();
        if (version > bestVersion) {
            bestVersion = version;
            best = m.captured(1);
        }
    }
    return best.isEmpty() ? QString() : QLatin1Char('{') + best + QLatin1Char('}');
}

SqlServerDriverName FindSqlServerDriver() {
    QFile ini(QStringLiteral("/etc/odbcinst.ini"));
    if (ini.open(QIODevice::ReadOnly | QIODevice::Text)) {
        const QString newest = NewestMicrosoftDriver(QString::fromUtf8(ini.readAll()));
        if (!newest.isEmpty())
            return {SqlServerDriver::Microsoft, newest};
    }
    for (const char* path : {"/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so",
                             "/usr/lib/aarch64-linux-gnu/odbc/libtdsodbc.so"}) {
        if (QFileInfo::exists(QString::fromLatin1(path)))
            return {SqlServerDriver::FreeTds, QString::fromLatin1(path)};
    }
    return {SqlServerDriver::FreeTds, QStringLiteral("{FreeTDS}")};
}

OdbcLogin SqlServerLogin(const ConnectionSetting& s, const SqlServerDriverName& driver,
                         bool readsOnly) {
    using Encrypt = ConnectionSetting::Encrypt;
    using Trust = ConnectionSetting::Trust;
    QStringList fields = {QStringLiteral("DRIVER=") + driver.name};
    if (driver.kind == SqlServerDriver::Microsoft) {
        // Microsoft's driver takes no PORT keyword: the port goes with the
        // host, and "tcp:" keeps it from trying other protocols first.
        if (!s.instance.isEmpty())
            fields << QStringLiteral("SERVER=") +
                          OdbcValue(s.host + QLatin1Char('\\') + s.instance);
        else if (s.port != 0)
            fields << QStringLiteral("SERVER=") +
                          OdbcValue(QStringLiteral("tcp:%1,%2").arg(s.host).arg(s.port));
        else
            fields << QStringLiteral("SERVER=") + OdbcValue(s.host);
        fields << QStringLiteral("DATABASE=") + OdbcValue(s.database);
        switch (s.encrypt) {
        case Encrypt::DriverDefault:
            break;
        case Encrypt::No:
            fields << QStringLiteral("Encrypt=no");
            break;
        case Encrypt::Yes:
            fields << QStringLiteral("Encrypt=yes");
            break;
        case Encrypt::Strict:
            fields << QStringLiteral("Encrypt=strict");
            break;
        }
        if (s.trustServerCertificate != Trust::DriverDefault)
            fields << QStringLiteral("TrustServerCertificate=%1")
                          .arg(QLatin1String(YesNo(s.trustServerCertificate == Trust::Yes)));
        if (!s.hostNameInCertificate.isEmpty())
            fields << QStringLiteral("HostNameInCertificate=") + OdbcValue(s.hostNameInCertificate);
    } else {
        // With a PORT, FreeTDS skips the named instance's look-up.
        if (!s.instance.isEmpty())
            fields << QStringLiteral("SERVER=") +
                          FreeTdsValue(s.host + QLatin1Char('\\') + s.instance, "server");
        else
            fields << QStringLiteral("SERVER=") + FreeTdsValue(s.host, "server");
        if (s.port != 0 && s.instance.isEmpty())
            fields << QStringLiteral("PORT=%1").arg(s.port);
        fields << QStringLiteral("DATABASE=") + FreeTdsValue(s.database, "database")
               << QStringLiteral("TDS_Version=7.4") << QStringLiteral("ClientCharset=UTF-8");
        // FreeTDS 1.3 encrypts when asked ("request": if the server can,
        // "require": always) but has no strict mode, and checks no
        // certificate unless it is given a CA file.
        switch (s.encrypt) {
        case Encrypt::DriverDefault:
            break;
        case Encrypt::No:
            fields << QStringLiteral("Encryption=request");
            break;
        case Encrypt::Yes:
            fields << QStringLiteral("Encryption=require");
            break;
        case Encrypt::Strict:
            Fail(QStringLiteral("encrypt=strict needs Microsoft's ODBC Driver 18 for SQL Server; "
                                "FreeTDS cannot do it"));
        }
        if (s.trustServerCertificate == Trust::No || !s.hostNameInCertificate.isEmpty())
            Fail(QStringLiteral("checking the server's certificate needs Microsoft's ODBC Driver "
                                "18 for SQL Server; FreeTDS does not check it"));
    }
    // Both drivers take the intent; FreeTDS has no MultiSubnetFailover and
    // passes over the keyword.
    if (readsOnly)
        fields << QStringLiteral("ApplicationIntent=ReadOnly")
               << QStringLiteral("MultiSubnetFailover=Yes");
    const bool freeTds = driver.kind == SqlServerDriver::FreeTds;
    return Login(fields.join(QLatin1Char(';')), s.user, s.password,
                 freeTds ? FreeTdsValue : StandardValue);
}

OdbcLogin OdbcSettingLogin(const ConnectionSetting& s) {
    if (!s.rawOdbc)
        return Login(DataSource(s.dsn, s.odbc), s.user, s.password, StandardValue);
    // A raw string goes as written, but one that names a data source without
    // a driver or server would become "DSN=DSN=...": its name goes first.
    if (LooksLikeWholeString(s.odbc))
        return {Ended(s.odbc), QString(), QString()};
    static const QRegularExpression dsnField(
        QStringLiteral("^\\s*dsn\\s*=\\s*(\\{(?:[^}]|\\}\\})*\\}|[^;]*)\\s*(;|$)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = dsnField.match(s.odbc);
    if (!m.hasMatch())
        return {Ended(s.odbc), QString(), QString()};
    QString name = m.captured(1).trimmed();
    if (name.startsWith(QLatin1Char('{')))
        name = name.mid(1, name.size() - 2).replace(QStringLiteral("}}"), QStringLiteral("}"));
    return {Ended(DataSource(name, s.odbc.mid(m.capturedEnd()).trimmed())), QString(), QString()};
}
