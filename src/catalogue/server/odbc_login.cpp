#include "catalogue/server/odbc_login.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QTextStream>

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

} // namespace

SqlServerDriverName FindSqlServerDriver() {
    QFile ini(QStringLiteral("/etc/odbcinst.ini"));
    if (ini.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QTextStream in(&ini);
        QString best;
        while (!in.atEnd()) {
            const QString line = in.readLine().trimmed();
            if (line.startsWith(QLatin1String("[ODBC Driver")) &&
                line.contains(QLatin1String("for SQL Server")))
                best = line.mid(1, line.size() - 2);
        }
        if (!best.isEmpty())
            return {SqlServerDriver::Microsoft, QLatin1Char('{') + best + QLatin1Char('}')};
    }
    for (const char* path : {"/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so",
                             "/usr/lib/aarch64-linux-gnu/odbc/libtdsodbc.so"}) {
        if (QFileInfo::exists(QString::fromLatin1(path)))
            return {SqlServerDriver::FreeTds, QString::fromLatin1(path)};
    }
    return {SqlServerDriver::FreeTds, QStringLiteral("{FreeTDS}")};
}

OdbcLogin SqlServerLogin(const ConnectionSetting& s, const SqlServerDriverName& driver) {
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
                          OdbcValue(s.host + QLatin1Char('\\') + s.instance);
        else
            fields << QStringLiteral("SERVER=") + OdbcValue(s.host);
        if (s.port != 0 && s.instance.isEmpty())
            fields << QStringLiteral("PORT=%1").arg(s.port);
        fields << QStringLiteral("DATABASE=") + OdbcValue(s.database)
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
    return {fields.join(QLatin1Char(';')), OdbcValue(s.user), OdbcValue(s.password)};
}

OdbcLogin OdbcSettingLogin(const ConnectionSetting& s) {
    if (!s.rawOdbc)
        return {DataSource(s.dsn, s.odbc), OdbcValue(s.user), OdbcValue(s.password)};
    // A raw string goes as written, but one that names a data source without
    // a driver or server would become "DSN=DSN=...": its name goes first.
    if (LooksLikeWholeString(s.odbc))
        return {s.odbc, QString(), QString()};
    static const QRegularExpression dsnField(
        QStringLiteral("^\\s*dsn\\s*=\\s*(\\{(?:[^}]|\\}\\})*\\}|[^;]*)\\s*(;|$)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = dsnField.match(s.odbc);
    if (!m.hasMatch())
        return {s.odbc, QString(), QString()};
    QString name = m.captured(1).trimmed();
    if (name.startsWith(QLatin1Char('{')))
        name = name.mid(1, name.size() - 2).replace(QStringLiteral("}}"), QStringLiteral("}"));
    return {DataSource(name, s.odbc.mid(m.capturedEnd()).trimmed()), QString(), QString()};
}
