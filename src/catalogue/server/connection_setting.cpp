/*
 * Turns a connection text into a ConnectionSetting and keeps its password out of messages. Parse
 * splits the text into fields, notes the forms the password can take, and lets the branch for the
 * driver take out the fields it knows. The sqlite, postgresql and sqlserver branches refuse what
 * is left, while the odbc branch hands it on to the driver. Describe and Redact then work from
 * what Parse stored. The Locate functions find the text, and for the connection also a folder to
 * resolve it against.
 */
#include "catalogue/server/connection_setting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QVector>
#include <algorithm>
#include <utility>

namespace {

struct Field {
    QString key;   // lower case
    QString value; // braces and doubled closing braces undone
    QString raw;   // the value as written, braces and all
    int position;  // 1 for the first field
};

[[noreturn]] void Fail(const QString& why) {
    throw ServerError(QStringLiteral("Connection setting: %1").arg(why).toStdString());
}

// Messages name a field by its position, and by its key only when the key is
// one of ours: with a stray ';' in a password, the rest of the password reads
// as a field of its own, and no part of a value may ever be shown.
const QStringList& KnownKeys() {
    static const QStringList keys = {QStringLiteral("driver"),
                                     QStringLiteral("database"),
                                     QStringLiteral("host"),
                                     QStringLiteral("server"),
                                     QStringLiteral("port"),
                                     QStringLiteral("user"),
                                     QStringLiteral("password"),
                                     QStringLiteral("dsn"),
                                     QStringLiteral("uid"),
                                     QStringLiteral("pwd"),
                                     QStringLiteral("timeout"),
                                     QStringLiteral("encrypt"),
                                     QStringLiteral("trustservercertificate"),
                                     QStringLiteral("hostnameincertificate")};
    return keys;
}

// A password written as ab;cd=ef without braces leaves a field with the key cd, which is reported
// by its number alone.
QString FieldName(const Field& f) {
    return KnownKeys().contains(f.key)
               ? QStringLiteral("field %1 ('%2')").arg(f.position).arg(f.key)
               : QStringLiteral("field %1").arg(f.position);
}

// Splits "k=v;k={v;v};" into fields; braces protect semicolons, "}}" is a brace.
QVector<Field> SplitFields(const QString& text) {
    QVector<Field> fields;
    qsizetype i = 0;
    const qsizetype n = text.size();
    int position = 0;
    while (i < n) {
        while (i < n && (text.at(i) == QLatin1Char(';') || text.at(i).isSpace()))
            ++i;
        if (i >= n)
            break;
        ++position;
        const qsizetype eq = text.indexOf(QLatin1Char('='), i);
        const qsizetype semi = text.indexOf(QLatin1Char(';'), i);
        // The '=' has to come before the next ';', or a field without one would run into its
        // neighbour: in 'a;b=c' the ';' is at 1 and the '=' at 3, so field 1 is refused.
        if (eq < 0 || (semi >= 0 && semi < eq))
            Fail(QStringLiteral("field %1 has no '='").arg(position));
        Field f;
        f.position = position;
        f.key = text.mid(i, eq - i).trimmed().toLower();
        if (f.key.isEmpty())
            Fail(QStringLiteral("field %1 has no name before '='").arg(position));
        i = eq + 1;
        while (i < n && text.at(i) == QLatin1Char(' '))
            ++i;
        const qsizetype valueStart = i;
        // Only a brace at the very start of the value opens a quoted one. Written as {a}}b;c}, the
        // value becomes a}b;c: the doubled brace adds one brace and the single one at the end
        // closes.
        if (i < n && text.at(i) == QLatin1Char('{')) {
            ++i;
            bool closed = false;
            while (i < n) {
                if (text.at(i) == QLatin1Char('}')) {
                    if (i + 1 < n && text.at(i + 1) == QLatin1Char('}')) {
                        f.value += QLatin1Char('}');
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                f.value += text.at(i++);
            }
            if (!closed)
                Fail(QStringLiteral("the value of %1 has no closing '}'").arg(FieldName(f)));
            f.raw = text.mid(valueStart, i - valueStart);
            // Only blanks may stand between the closing brace and the ';', so {ab}cd is refused
            // rather than cut to ab.
            while (i < n && text.at(i).isSpace())
                ++i;
            if (i < n && text.at(i) != QLatin1Char(';'))
                Fail(QStringLiteral("%1 goes on after its closing '}'").arg(FieldName(f)));
        } else {
            const qsizetype end = text.indexOf(QLatin1Char(';'), i);
            f.raw = text.mid(i, (end < 0 ? n : end) - i);
            f.value = f.raw.trimmed();
            i = end < 0 ? n : end;
        }
        fields.append(std::move(f));
    }
    return fields;
}

bool IsPasswordKey(const QString& key) {
    return key == QLatin1String("password") || key == QLatin1String("pwd");
}

// Removes the first field with this key and returns its value; empty means either absent or
// written empty. A second field with the same key stays in the list, so 'port=1;port=2' later
// fails in the branches that call RejectLeftovers.
QString Take(QVector<Field>& fields, const QString& key) {
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (fields[i].key == key)
            return fields.takeAt(i).value;
    }
    return QString();
}

QString Require(QVector<Field>& fields, const QString& key, const QString& driver) {
    const QString value = Take(fields, key);
    if (value.isEmpty())
        Fail(QStringLiteral("'%1' is missing for driver=%2").arg(key, driver));
    return value;
}

// An absent or empty port gives the fallback, and a written 0 is refused, so the fallback 0 of the
// sqlserver branch can only mean that no port was given.
int TakePort(QVector<Field>& fields, int fallback) {
    const QString text = Take(fields, QStringLiteral("port"));
    if (text.isEmpty())
        return fallback;
    bool ok = false;
    const int port = text.toInt(&ok);
    if (!ok || port < 1 || port > 65535)
        Fail(QStringLiteral("'port' must be a number from 1 to 65535"));
    return port;
}

int TakeTimeout(QVector<Field>& fields) {
    const QString text = Take(fields, QStringLiteral("timeout"));
    if (text.isEmpty())
        return ConnectionSetting::kDefaultTimeoutSeconds;
    bool ok = false;
    const int seconds = text.toInt(&ok);
    if (!ok || seconds < 1 || seconds > 86400)
        Fail(QStringLiteral("'timeout' must be a number of seconds from 1 to 86400"));
    return seconds;
}

// Has to run after the last Take of a branch, since any field still in the list counts as unknown.
// A misspelt key therefore stops the parse instead of being ignored.
void RejectLeftovers(const QVector<Field>& fields, const QString& driver) {
    if (!fields.isEmpty())
        Fail(QStringLiteral("%1 is not a field of driver=%2")
                 .arg(FieldName(fields.first()), driver));
}

// Reads one value of a plain ini file. Values are taken as written (no
// escapes, commas and backslashes are data), optionally in double quotes.
QString IniValue(const QString& path, const QString& section, const QString& key) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    // Stays empty until the first section header, so keys above it match no named section.
    QString current;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) ||
            line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            current = line.mid(1, line.size() - 2).trimmed();
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0 || current.compare(section, Qt::CaseInsensitive) != 0 ||
            line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) != 0)
            continue;
        QString value = line.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) &&
            value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return QString();
}

// Quillaby.ini in the program folder, then in the user's config folder.
QStringList IniCandidates(const QString& programDirectory) {
    return {QDir(programDirectory).filePath(QStringLiteral("Quillaby.ini")),
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                QStringLiteral("/Quillaby/Quillaby.ini")};
}

} // namespace

// Throws ServerError through Fail for a text it cannot accept. baseDir matters only for a relative
// sqlite path. The order counts: the password forms are collected from the complete list, before
// the branches start to take fields out of it.
ConnectionSetting ConnectionSetting::Parse(const QString& text, const QString& baseDir) {
    if (text.trimmed().isEmpty())
        Fail(QStringLiteral("the setting is empty"));
    QVector<Field> fields = SplitFields(text);
    ConnectionSetting s;
    // Every form the password takes, as written and as any driver is handed
    // it, so that none of them can show in a message.
    for (const Field& f : std::as_const(fields)) {
        // The password a}b yields three distinct forms: a}b itself, {a}}b} as escaped and {a}b}
        // with its inner brace left single. The other spellings are duplicates and go below.
        if (IsPasswordKey(f.key) && !f.value.isEmpty())
            s.secretForms_ << f.value << f.raw.trimmed() << OdbcValue(f.value)
                           << QLatin1Char('{') +
                                  QString(f.value).replace(QLatin1Char('}'), QStringLiteral("}}")) +
                                  QLatin1Char('}')
                           << QLatin1Char('{') + f.value + QLatin1Char('}'); // FreeTDS's braces
    }
    s.secretForms_.removeDuplicates();
    s.secretForms_.removeAll(QString());
    // Longest first, so a form that holds a shorter one goes whole.
    std::sort(s.secretForms_.begin(), s.secretForms_.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    // The raw ODBC branch shows every field, driver included, and the next line takes that one out
    // of fields.
    const QVector<Field> asWritten = fields;
    const QString driver = Take(fields, QStringLiteral("driver"));
    const QString kind = driver.toLower();
    if (kind == QLatin1String("sqlite")) {
        s.backend = ServerBackend::Sqlite;
        s.database = Require(fields, QStringLiteral("database"), kind);
        // With the base folder /opt/app, data/cat.db becomes /opt/app/data/cat.db, so a later
        // change of the current folder does not move the database. An empty baseDir falls back to
        // the current folder.
        if (QDir::isRelativePath(s.database))
            s.database = QDir(baseDir.isEmpty() ? QDir::currentPath() : baseDir)
                             .absoluteFilePath(s.database);
        s.timeoutSeconds = TakeTimeout(fields);
        RejectLeftovers(fields, kind);
    } else if (kind == QLatin1String("postgresql")) {
        s.backend = ServerBackend::PostgreSql;
        s.host = Require(fields, QStringLiteral("host"), kind);
        s.port = TakePort(fields, 5432);
        s.database = Require(fields, QStringLiteral("database"), kind);
        s.user = Require(fields, QStringLiteral("user"), kind);
        s.password = Take(fields, QStringLiteral("password"));
        s.timeoutSeconds = TakeTimeout(fields);
        RejectLeftovers(fields, kind);
    } else if (kind == QLatin1String("sqlserver")) {
        s.backend = ServerBackend::SqlServer;
        const QString server = Require(fields, QStringLiteral("server"), kind);
        // Splits at the first backslash: DB1\SALES gives the host DB1 and the instance SALES, and
        // plain DB1 is all host. A backslash with nothing on one side is refused.
        const qsizetype slash = server.indexOf(QLatin1Char('\\'));
        s.host = slash < 0 ? server : server.left(slash);
        if (slash >= 0) {
            s.instance = server.mid(slash + 1);
            if (s.host.isEmpty() || s.instance.isEmpty())
                Fail(QStringLiteral("'server' names an instance as HOST\\INSTANCE"));
        }
        // No port unless one is given: the driver's default, or the named
        // instance's, which the driver looks up.
        s.port = TakePort(fields, 0);
        if (s.port != 0 && !s.instance.isEmpty())
            Fail(QStringLiteral("'port' cannot go with a named instance, whose port the driver "
                                "looks up"));
        s.database = Require(fields, QStringLiteral("database"), kind);
        s.user = Require(fields, QStringLiteral("user"), kind);
        s.password = Take(fields, QStringLiteral("password"));
        s.timeoutSeconds = TakeTimeout(fields);
        // A missing field passes through all the tests and leaves s.encrypt as it was constructed;
        // the trust setting below works the same way.
        const QString encrypt = Take(fields, QStringLiteral("encrypt")).toLower();
        if (encrypt == QLatin1String("no"))
            s.encrypt = Encrypt::No;
        else if (encrypt == QLatin1String("yes"))
            s.encrypt = Encrypt::Yes;
        else if (encrypt == QLatin1String("strict"))
            s.encrypt = Encrypt::Strict;
        else if (!encrypt.isEmpty())
            Fail(QStringLiteral("'encrypt' must be no, yes or strict"));
        const QString trust = Take(fields, QStringLiteral("trustservercertificate")).toLower();
        if (trust == QLatin1String("yes"))
            s.trustServerCertificate = Trust::Yes;
        else if (trust == QLatin1String("no"))
            s.trustServerCertificate = Trust::No;
        else if (!trust.isEmpty())
            Fail(QStringLiteral("'trustservercertificate' must be yes or no"));
        s.hostNameInCertificate = Take(fields, QStringLiteral("hostnameincertificate"));
        RejectLeftovers(fields, kind);
    } else if (kind == QLatin1String("odbc")) {
        s.backend = ServerBackend::Odbc;
        s.timeoutSeconds = TakeTimeout(fields);
        s.dsn = Require(fields, QStringLiteral("dsn"), kind);
        s.user = Take(fields, QStringLiteral("uid"));
        if (s.user.isEmpty())
            s.user = Take(fields, QStringLiteral("user"));
        // Both keys are taken whatever the first one holds, because fields that stay in the list
        // are copied to s.odbc and shown. With both filled in, password overrides pwd.
        for (const char* key : {"pwd", "password"}) {
            const QString password = Take(fields, QLatin1String(key));
            if (!password.isEmpty())
                s.password = password;
        }
        // What is left goes on to the driver with its values quoted anew.
        // 'driver=odbc;dsn=Cat;uid=ann;pwd=x;Opt={a;b}' gives s.odbc 'opt={a;b}' and the shown
        // text 'dsn=Cat;uid=ann;pwd=********;opt={a;b}'.
        QStringList parts;
        for (const Field& f : std::as_const(fields))
            parts << f.key + QLatin1Char('=') + OdbcValue(f.value);
        s.odbc = parts.join(QLatin1Char(';'));
        QStringList shown = {QStringLiteral("dsn=") + OdbcValue(s.dsn)};
        if (!s.user.isEmpty())
            shown << QStringLiteral("uid=") + OdbcValue(s.user);
        if (!s.password.isEmpty())
            shown << QStringLiteral("pwd=********");
        if (!s.odbc.isEmpty())
            shown << s.odbc;
        s.odbcShown_ = shown.join(QLatin1Char(';'));
    } else {
        // Any other text, "Driver={...}" included, is a raw ODBC connection
        // string, handed to the driver as written.
        s.backend = ServerBackend::Odbc;
        // The text has still been through SplitFields, so a piece without '=' was refused before
        // this point. Nothing is taken out of it: a timeout field stays in the text and does not
        // change s.timeoutSeconds.
        s.rawOdbc = true;
        s.odbc = text.trimmed();
        QStringList shown;
        for (const Field& f : asWritten) {
            if (IsPasswordKey(f.key))
                s.password = f.value;
            shown << f.key + QLatin1Char('=') +
                         (IsPasswordKey(f.key) ? QStringLiteral("********") : f.raw.trimmed());
        }
        s.odbcShown_ = shown.join(QLatin1Char(';'));
    }
    return s;
}

// Names the target in one line for messages. No branch reads the password member, and the odbc
// text, which can hold arbitrary fields, also goes through Redact.
QString ConnectionSetting::Describe() const {
    switch (backend) {
    case ServerBackend::Sqlite:
        return QStringLiteral("sqlite database %1").arg(database);
    case ServerBackend::PostgreSql:
        return QStringLiteral("postgresql database %1 on %2:%3 as %4")
            .arg(database, host)
            .arg(port)
            .arg(user);
    case ServerBackend::SqlServer: {
        QString server = host;
        // Parse refuses a port together with an instance, so at most one is added. Port 0 means
        // none was given and adds nothing.
        if (!instance.isEmpty())
            server += QLatin1Char('\\') + instance;
        else if (port != 0)
            server += QLatin1Char(':') + QString::number(port);
        return QStringLiteral("sqlserver database %1 on %2 as %3").arg(database, server, user);
    }
    case ServerBackend::Odbc:
        return QStringLiteral("odbc connection %1").arg(Redact(odbcShown_));
    }
    return QString();
}

namespace {

// Characters that end a value in the texts drivers write; letters, digits and
// the joiners of host names and addresses (. : - / @ _) do not, so a password
// such as "127" never takes a piece out of "127.0.0.1".
bool EndsValue(QChar c) {
    return c.isSpace() || QStringView(u"\"'`=;,()[]{}<>").contains(c);
}

} // namespace

QString ConnectionSetting::Redact(const QString& text) const {
    QString out = text;
    for (const QString& form : secretForms_) {
        qsizetype from = 0;
        while ((from = out.indexOf(form, from)) >= 0) {
            const qsizetype end = from + form.size();
            // A form that begins or ends with a delimiter is its own boundary on that side, so
            // {127} is masked even inside x{127}y.
            const bool whole =
                (from == 0 || EndsValue(out.at(from - 1)) || EndsValue(form.front())) &&
                (end == out.size() || EndsValue(out.at(end)) || EndsValue(form.back()));
            if (!whole) {
                // Moves on by one character only, since a whole match can overlap a rejected one:
                // for the password 'a a', the text 'xa a a' fails at 1 and matches at 3.
                ++from;
                continue;
            }
            out.replace(from, form.size(), QStringLiteral("********"));
            // Steps over the eight asterisks just written; a password of eight asterisks would
            // otherwise match its own mask without end.
            from += 8;
        }
    }
    return out;
}

// Quotes a value so that SplitFields reads it back: a;b becomes {a;b} and a}b becomes {a}}b}.
// Outer blanks need braces as well, because unquoted values are trimmed.
QString OdbcValue(const QString& value) {
    if (!value.contains(QLatin1Char(';')) && !value.contains(QLatin1Char('{')) &&
        !value.contains(QLatin1Char('}')) && !value.startsWith(QLatin1Char(' ')) &&
        !value.endsWith(QLatin1Char(' ')))
        return value;
    return QLatin1Char('{') + QString(value).replace(QLatin1Char('}'), QStringLiteral("}}")) +
           QLatin1Char('}');
}

// Gives a text that no longer depends on baseDir. Only sqlite does, so other texts come back
// untouched, though Parse has checked them and may have thrown. With /srv as base,
// 'driver=SQLite;database=cat.db' becomes 'driver=sqlite;database=/srv/cat.db'.
QString ResolvedSetting(const QString& text, const QString& baseDir) {
    const ConnectionSetting s = ConnectionSetting::Parse(text, baseDir);
    if (s.backend != ServerBackend::Sqlite)
        return text;
    QString resolved = QStringLiteral("driver=sqlite;database=") + OdbcValue(s.database);
    if (s.timeoutSeconds != ConnectionSetting::kDefaultTimeoutSeconds)
        resolved += QStringLiteral(";timeout=%1").arg(s.timeoutSeconds);
    return resolved;
}

// The folder returned depends on the source: the current one for the environment variable, the ini
// file's own for a file. Given to Parse as baseDir, it is where a relative sqlite path starts.
LocatedSetting LocateConnectionSetting(const QString& programDirectory) {
    const QByteArray env = qgetenv("QUILLABY_CONNECTION");
    if (!env.isEmpty())
        return {QString::fromLocal8Bit(env), QDir::currentPath(),
                QStringLiteral("QUILLABY_CONNECTION")};
    for (const QString& path : IniCandidates(programDirectory)) {
        const QString text = IniValue(path, QStringLiteral("Server"), QStringLiteral("Connection"));
        if (!text.isEmpty())
            return {text, QFileInfo(path).absolutePath(), path};
    }
    throw ServerError("No catalogue server is configured: set QUILLABY_CONNECTION or "
                      "[Server] Connection in Quillaby.ini");
}

QString LocateWebAddress(const QString& programDirectory) {
    for (const QString& path : IniCandidates(programDirectory)) {
        const QString address =
            IniValue(path, QStringLiteral("Product"), QStringLiteral("WebAddress"));
        if (!address.isEmpty())
            return address;
    }
    // Unlike a missing connection setting, a missing address is no error.
    return QStringLiteral("https://quillaby.example.org");
}
