#include "catalogue/server/connection/odbc_login.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <functional>
#include <unistd.h>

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

// FreeTDS 1.3's ODBC driver takes no CA file in its connection string: only a
// freetds.conf section does ("ca file", and then it checks the host name as
// well). Such sections go into a file of this process's own, which
// FREETDSCONF names: set here before any thread runs (FreeTDS reads the
// variable and the file at each login, and looks in ~/.freetds.conf and the
// system's file for the names it does not find there). A FREETDSCONF set
// before the program started is left alone.
const QString kFreeTdsConf = [] {
    if (qEnvironmentVariableIsSet("FREETDSCONF"))
        return QString();
    QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        dir = QDir::tempPath();
    const QString path = QStringLiteral("%1/quillaby-freetds-%2.conf")
                             .arg(dir)
                             .arg(QCoreApplication::applicationPid());
    qputenv("FREETDSCONF", QFile::encodeName(path));
    return path;
}();

// The sections written so far, and the file, removed when the program ends.
struct FreeTdsConf {
    QMutex mutex;
    QFile file{kFreeTdsConf};
    QSet<QString> sections;
    ~FreeTdsConf() {
        if (file.isOpen())
            file.remove();
    }
};

FreeTdsConf& TheFreeTdsConf() {
    static FreeTdsConf conf;
    return conf;
}

// Made by this process alone: a file left under the name by an earlier
// process of this user is replaced, anything else refused.
bool OpenFreeTdsConf(QFile& file) {
    const auto open = [&file] {
        return file.open(QIODevice::WriteOnly | QIODevice::NewOnly) &&
               file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    };
    if (open())
        return true;
    const QFileInfo old(file.fileName());
    if (old.isSymLink() || !old.isFile() || old.ownerId() != ::getuid())
        return false;
    return QFile::remove(file.fileName()) && open();
}

// A value as a freetds.conf line holds it: one line, nothing FreeTDS would
// read as a comment or a section.
QString ConfValue(const QString& value, const char* key) {
    static const QRegularExpression unsafe(QStringLiteral("[\\x00-\\x1f\\x7f;#\\[\\]]"));
    if (value.contains(unsafe) || value.trimmed() != value)
        Fail(QStringLiteral("the value of '%1' cannot go into FreeTDS's settings file, which the "
                            "certificate check needs")
                 .arg(QLatin1String(key)));
    return value;
}

// The freetds.conf section for `s`, written once: where the server is, the
// authorities its certificate must come from; named by what it holds.
QString FreeTdsSection(const ConnectionSetting& s) {
    QStringList lines = {QStringLiteral("host = ") + ConfValue(s.host, "server")};
    if (!s.instance.isEmpty())
        lines << QStringLiteral("instance = ") + ConfValue(s.instance, "server");
    else
        lines << QStringLiteral("port = %1").arg(s.port != 0 ? s.port : kSqlServerDefaultPort);
    lines << QStringLiteral("ca file = ") + ConfValue(s.caFile, "cafile")
          << QStringLiteral("check certificate hostname = yes");
    const QString body = lines.join(QLatin1Char('\n'));
    const QString name =
        QStringLiteral("quillaby-") +
        QString::fromLatin1(
            QCryptographicHash::hash(body.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
    if (kFreeTdsConf.isEmpty())
        Fail(QStringLiteral("FREETDSCONF is set, so the certificate check through FreeTDS has no "
                            "settings file of its own: unset it or leave out 'cafile'"));
    FreeTdsConf& conf = TheFreeTdsConf();
    const QMutexLocker lock(&conf.mutex);
    if (conf.sections.contains(name))
        return name;
    if (!conf.file.isOpen() && !OpenFreeTdsConf(conf.file))
        Fail(QStringLiteral("FreeTDS's settings file %1 cannot be made").arg(kFreeTdsConf));
    const QByteArray section =
        QStringLiteral("[%1]\n\t%2\n").arg(name, lines.join(QLatin1String("\n\t"))).toUtf8();
    if (conf.file.write(section) != section.size() || !conf.file.flush())
        Fail(QStringLiteral("FreeTDS's settings file %1 cannot be written").arg(kFreeTdsConf));
    conf.sections.insert(name);
    return name;
}

// FreeTDS checks the server's certificate only against a CA file: one the
// setting names, unless it says to trust the certificate unchecked.
bool FreeTdsChecksCertificate(const ConnectionSetting& s) {
    using Trust = ConnectionSetting::Trust;
    if (s.trustServerCertificate == Trust::Yes)
        return false;
    if (s.caFile.isEmpty()) {
        if (s.trustServerCertificate == Trust::No)
            Fail(QStringLiteral("checking the server's certificate through FreeTDS needs "
                                "'cafile', the authorities it must come from"));
        return false;
    }
    const QFileInfo file(s.caFile);
    if (!file.isFile() || !file.isReadable())
        Fail(QStringLiteral("field %1 ('cafile'): the certificate file cannot be read")
                 .arg(s.caFileField));
    return true;
}

// The server's address as FreeTDS takes it: a section of its settings file
// when it checks the certificate, else in the connection string. With a
// PORT it skips the named instance's look-up; without one it would reach no
// server, so SQL Server's own 1433 is written.
QStringList FreeTdsAddress(const ConnectionSetting& s) {
    if (FreeTdsChecksCertificate(s))
        return {QStringLiteral("SERVERNAME=") + FreeTdsSection(s)};
    if (!s.instance.isEmpty())
        return {QStringLiteral("SERVER=") +
                FreeTdsValue(s.host + QLatin1Char('\\') + s.instance, "server")};
    return {QStringLiteral("SERVER=") + FreeTdsValue(s.host, "server"),
            QStringLiteral("PORT=%1").arg(s.port != 0 ? s.port : kSqlServerDefaultPort)};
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
        fields << FreeTdsAddress(s)
               << QStringLiteral("DATABASE=") + FreeTdsValue(s.database, "database")
               << QStringLiteral("TDS_Version=7.4") << QStringLiteral("ClientCharset=UTF-8");
        // FreeTDS 1.3 encrypts when asked ("request": if the server can,
        // "require": always) but has no strict mode, and checks no
        // certificate unless it is given a CA file (see FreeTdsAddress).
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
        if (!s.hostNameInCertificate.isEmpty())
            Fail(QStringLiteral("'hostnameincertificate' needs Microsoft's ODBC Driver 18 for "
                                "SQL Server; FreeTDS 1.3 checks the certificate against the "
                                "server's own name"));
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

QString SqlServerLoginNote(const ConnectionSetting& s, const SqlServerDriverName& driver) {
    if (driver.kind != SqlServerDriver::FreeTds)
        return QString();
    // FreeTdsChecksCertificate refuses before any login what it cannot check.
    if (!s.caFile.isEmpty() && s.trustServerCertificate != ConnectionSetting::Trust::Yes)
        return QStringLiteral("FreeTDS gives up the same way when the server cannot encrypt, its "
                              "certificate was not issued by the authorities in 'cafile' or not "
                              "for the name in 'server'");
    if (s.encrypt == ConnectionSetting::Encrypt::Yes)
        return QStringLiteral("FreeTDS gives up the same way when the server cannot encrypt "
                              "(encrypt=yes)");
    return QString();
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

QString OdbcTimeouts(int seconds) {
    return QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1;SQL_ATTR_CONNECTION_TIMEOUT=%1").arg(seconds);
}
