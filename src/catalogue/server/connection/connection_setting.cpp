/*
 * Parses a connection setting written as "key=value;key={value}" and builds texts about it that
 * can be shown. SplitFields cuts the text into fields, Parse looks up a server kind by the driver
 * field and lets it fill the ConnectionSetting, and a text without a matching kind is kept whole
 * as a raw ODBC string. The Take functions remove each field they read, so RejectLeftovers has to
 * come after them to find what no one asked for. Parse also collects the written forms of the
 * password, which Redact later blanks out of other texts. A setting that breaks a rule ends in a
 * ServerError thrown by Fail.
 */
#include "catalogue/server/connection/connection_setting.h"

#include "catalogue/server/connection/server_kinds.h"
#include "catalogue/server/connection/setting_fields.h"

#include <QDir>
#include <QVector>
#include <algorithm>
#include <utility>

namespace setting_fields {

// Throws, so code after a check that calls it may rely on the check having passed. Callers pass
// positions, known keys and limits here, not the value that was refused.
void Fail(const QString& why) {
    throw ServerError(QStringLiteral("Connection setting: %1").arg(why).toStdString());
}

// Messages name a field by its position, and by its key only when the key is
// one of ours: with a stray ';' in a password, the rest of the password reads
// as a field of its own, and no part of a value may ever be shown.
const QStringList& KnownKeys() {
    // Lower case, because SplitFields lower-cases each key before it is looked up here. The list
    // only decides which keys a message may name; it does not make a key valid for a driver.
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
                                     QStringLiteral("hostnameincertificate"),
                                     QStringLiteral("target_session_attrs"),
                                     QStringLiteral("cafile")};
    return keys;
}

// With "port" as the second field this gives "field 2 ('port')"; an unlisted key in the same place
// gives just "field 2".
QString FieldName(const Field& f) {
    return KnownKeys().contains(f.key)
               ? QStringLiteral("field %1 ('%2')").arg(f.position).arg(f.key)
               : QStringLiteral("field %1").arg(f.position);
}

// Splits "k=v;k={v;v};" into fields; braces protect semicolons, "}}" is a brace.
QVector<Field> SplitFields(const QString& text) {
    // Example: "a=1;;b={x;y}}z}" gives a with value "1" at position 1, and b with value "x;y}z"
    // and raw text "{x;y}}z}" at position 2.
    QVector<Field> fields;
    qsizetype i = 0;
    const qsizetype n = text.size();
    int position = 0;
    while (i < n) {
        // Empty pieces are passed over before the position is counted, so stray or trailing
        // semicolons neither fail nor shift the numbers in messages.
        while (i < n && (text.at(i) == QLatin1Char(';') || text.at(i).isSpace()))
            ++i;
        if (i >= n)
            break;
        // Counts from 1, which leaves 0 free to mean "no such field" in TakeField.
        ++position;
        const qsizetype eq = text.indexOf(QLatin1Char('='), i);
        const qsizetype semi = text.indexOf(QLatin1Char(';'), i);
        // The '=' must come before the next ';'. Without the second test, "abc;port=1" would take
        // the '=' of the second field and read "abc;port" as a key.
        if (eq < 0 || (semi >= 0 && semi < eq))
            Fail(QStringLiteral("field %1 has no '='").arg(position));
        Field f;
        f.position = position;
        f.key = text.mid(i, eq - i).trimmed().toLower();
        if (f.key.isEmpty())
            Fail(QStringLiteral("field %1 has no name before '='").arg(position));
        // Only the first '=' separates key and value; later ones belong to the value, so "pwd=a=b"
        // has the value "a=b".
        i = eq + 1;
        while (i < n && text.at(i) == QLatin1Char(' '))
            ++i;
        // Remembered so that raw can hold the value as written, with its braces and doubled "}}",
        // while value is built up without them.
        const qsizetype valueStart = i;
        if (i < n && text.at(i) == QLatin1Char('{')) {
            ++i;
            bool closed = false;
            while (i < n) {
                if (text.at(i) == QLatin1Char('}')) {
                    // A doubled brace has to be tested before a closing one: "{a}}b}" is the value
                    // "a}b", not "a" followed by stray text. An opening brace inside the value is
                    // an ordinary character.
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
            // Leaves i on the ';' or at the end of the text, where the outer loop goes on. Only
            // white space may stand between the closing brace and that ';'.
            while (i < n && text.at(i).isSpace())
                ++i;
            if (i < n && text.at(i) != QLatin1Char(';'))
                Fail(QStringLiteral("%1 goes on after its closing '}'").arg(FieldName(f)));
        } else {
            // Without braces the value runs to the next ';' and loses the white space around it; a
            // value that needs either must be written in braces.
            const qsizetype end = text.indexOf(QLatin1Char(';'), i);
            f.raw = text.mid(i, (end < 0 ? n : end) - i);
            f.value = f.raw.trimmed();
            i = end < 0 ? n : end;
        }
        fields.append(std::move(f));
    }
    return fields;
}

// Expects a key already lower-cased by SplitFields. Both the masking in ReadRawOdbc and the forms
// Redact looks for depend on it, so a further password key has to be added here.
bool IsPasswordKey(const QString& key) {
    return key == QLatin1String("password") || key == QLatin1String("pwd");
}

// The field `key`, taken out of `fields`; position 0 when there is none.
Field TakeField(QVector<Field>& fields, const QString& key) {
    // Takes the first match only. With "port=1;port=2" the caller gets 1 and the second field
    // stays in the list, where RejectLeftovers can find it.
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (fields[i].key == key)
            return fields.takeAt(i);
    }
    return Field{key, QString(), QString(), 0};
}

// An absent field and an empty one look the same here; a caller that needs to tell them apart uses
// TakeField and its position.
QString Take(QVector<Field>& fields, const QString& key) {
    return TakeField(fields, key).value;
}

// One of `choices` (any case, lower-cased) or nothing; a value outside them
// is named by its field.
QString TakeChoice(QVector<Field>& fields, const QString& key, const QStringList& choices,
                   const char* allowed) {
    // Keeps the whole field, since the message needs its position. An absent field has an empty
    // value and passes, so position 0 never gets into the message.
    const Field f = TakeField(fields, key);
    const QString value = f.value.toLower();
    if (!value.isEmpty() && !choices.contains(value))
        Fail(QStringLiteral("%1 must be %2").arg(FieldName(f), QLatin1String(allowed)));
    return value;
}

// "user=" and "user={}" count as missing, just like no user field at all.
QString Require(QVector<Field>& fields, const QString& key, const QString& driver) {
    const QString value = Take(fields, key);
    if (value.isEmpty())
        Fail(QStringLiteral("'%1' is missing for driver=%2").arg(key, driver));
    return value;
}

// Reads a single port: a list such as "5432,5433" fails in toInt. The fallback is returned without
// the range check.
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

// An explicit 0 is refused rather than read as "no limit"; the upper bound of 86400 seconds is one
// day.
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

void TakeCaFile(ConnectionSetting& s, QVector<Field>& fields) {
    const Field f = TakeField(fields, QStringLiteral("cafile"));
    // Absolute, so that it means the same file to every worker, whatever
    // folder the setting was read from.
    if (!f.value.isEmpty() && QDir::isRelativePath(f.value))
        Fail(QStringLiteral("'cafile' must be an absolute path"));
    s.caFile = f.value;
    // 0 when the setting has no cafile field.
    s.caFileField = f.position;
}

// The password may be absent or empty, unlike the database and the user. The order of the calls
// decides which problem is reported when there are several.
void TakeLogin(ConnectionSetting& s, QVector<Field>& fields, const QString& driver) {
    s.database = Require(fields, QStringLiteral("database"), driver);
    s.user = Require(fields, QStringLiteral("user"), driver);
    s.password = Take(fields, QStringLiteral("password"));
    s.timeoutSeconds = TakeTimeout(fields);
    TakeCaFile(s, fields);
}

// The reading connections' target_session_attrs, as libpq names them.
QString TakeSessionAttrs(QVector<Field>& fields) {
    // An empty result means the field was not given. The error lists the accepted words but not
    // the one that was written.
    const QString text = Take(fields, QStringLiteral("target_session_attrs")).toLower();
    static const QStringList known = {
        QStringLiteral("any"),     QStringLiteral("read-write"), QStringLiteral("read-only"),
        QStringLiteral("primary"), QStringLiteral("standby"),    QStringLiteral("prefer-standby")};
    if (!text.isEmpty() && !known.contains(text))
        Fail(QStringLiteral("'target_session_attrs' must be one of %1")
                 .arg(known.join(QStringLiteral(", "))));
    return text;
}

// host=a,b and port=P or port=P1,P2, as libpq takes them. A host is named by
// its place in the list, never shown.
void TakeHostsAndPorts(ConnectionSetting& s, QVector<Field>& fields) {
    const QString hostText = Require(fields, QStringLiteral("host"), QStringLiteral("postgresql"));
    // split() keeps empty parts, so "a,,b" yields three hosts and is refused for host 2 instead of
    // silently becoming two.
    const QStringList hosts = hostText.split(QLatin1Char(','));
    if (hosts.size() > ConnectionSetting::kMaxHosts)
        Fail(QStringLiteral("'host' lists more than %1 hosts").arg(ConnectionSetting::kMaxHosts));
    for (qsizetype i = 0; i < hosts.size(); ++i) {
        const QString host = hosts.at(i).trimmed();
        if (host.isEmpty())
            Fail(QStringLiteral("host %1 of 'host' is empty").arg(i + 1));
        s.hosts << host;
    }
    const QString portText = Take(fields, QStringLiteral("port"));
    const QStringList ports =
        portText.isEmpty() ? QStringList{QStringLiteral("5432")} : portText.split(QLatin1Char(','));
    // For three hosts, one port or three are accepted, and two are refused because they could not
    // be paired.
    if (ports.size() != 1 && ports.size() != s.hosts.size())
        Fail(QStringLiteral("'port' lists %1 ports for %2 hosts: give one port for all, or one "
                            "for each host")
                 .arg(ports.size())
                 .arg(s.hosts.size()));
    for (qsizetype i = 0; i < ports.size(); ++i) {
        bool ok = false;
        const int port = ports.at(i).trimmed().toInt(&ok);
        if (!ok || port < 1 || port > 65535)
            Fail(ports.size() == 1
                     ? QStringLiteral("'port' must be a number from 1 to 65535")
                     : QStringLiteral("port %1 of 'port' must be a number from 1 to 65535")
                           .arg(i + 1));
        // A single port is stored once, not repeated for each host: "host=a,b;port=5433" leaves
        // two hosts and one port, so ports must not be indexed by host without checking its size.
        s.ports << port;
    }
    // Joined from the trimmed names, so "a, b" becomes "a,b". port holds just the first of the
    // ports.
    s.host = s.hosts.join(QLatin1Char(','));
    s.port = s.ports.first();
}

// Call it after every field the driver knows has been taken; any called earlier would report a
// valid field. Only the first leftover is named.
void RejectLeftovers(const QVector<Field>& fields, const QString& driver) {
    if (!fields.isEmpty())
        Fail(QStringLiteral("%1 is not a field of driver=%2")
                 .arg(FieldName(fields.first()), driver));
}

} // namespace setting_fields

using namespace setting_fields;

namespace {

// Every form the password takes, as written and as any driver is handed it,
// longest first, so that none of them can show in a message and a form that
// holds a shorter one goes whole.
QStringList SecretForms(const QVector<Field>& fields) {
    QStringList forms;
    for (const Field& f : fields) {
        // For the password a}b the forms are "a}b", "{a}}b}" and "{a}b}". The copies in
        // QString(f.value) are needed because replace() changes the string it is called on.
        if (IsPasswordKey(f.key) && !f.value.isEmpty())
            forms << f.value << f.raw.trimmed() << OdbcValue(f.value)
                  << QLatin1Char('{') +
                         QString(f.value).replace(QLatin1Char('}'), QStringLiteral("}}")) +
                         QLatin1Char('}')
                  << QLatin1Char('{') + f.value + QLatin1Char('}'); // FreeTDS's braces
    }
    forms.removeDuplicates();
    // Redact reads the first and last character of each form, and an empty one would match at
    // every place.
    forms.removeAll(QString());
    std::sort(forms.begin(), forms.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    return forms;
}

// Where a raw ODBC string leads, from the fields that say so; any other
// field may be a secret by another name.
QString RawOdbcSummary(const QVector<Field>& fields) {
    const auto value = [&](std::initializer_list<const char*> keys) {
        // The keys are the outer loop, so their order is the order of preference: "server" wins
        // over "host" wherever the two stand in the text. Empty values are passed over.
        for (const char* key : keys) {
            for (const Field& f : fields) {
                if (f.key == QLatin1String(key) && !f.value.isEmpty())
                    return f.value;
            }
        }
        return QString();
    };
    QString out = QStringLiteral("ODBC connection");
    const QString dsn = value({"dsn"});
    if (!dsn.isEmpty())
        out += QStringLiteral(" to data source %1").arg(dsn);
    const QString server = value({"server", "servername", "host", "address", "addr"});
    const QString port = value({"port"});
    // The port is shown only along with a server: "server=db;port=1433" adds " to db:1433".
    if (!server.isEmpty())
        out += QStringLiteral(" to %1").arg(port.isEmpty() ? server
                                                           : server + QLatin1Char(':') + port);
    const QString database = value({"database"});
    if (!database.isEmpty())
        out += QStringLiteral(", database %1").arg(database);
    const QString driver = value({"driver"});
    if (!driver.isEmpty())
        out += QStringLiteral(", driver %1").arg(driver);
    return out;
}

// Any other text, "Driver={...}" included, is a raw ODBC connection string,
// handed to the driver as written. Returns it as it may be shown.
QString ReadRawOdbc(ConnectionSetting& s, const QString& text, const QVector<Field>& fields) {
    s.backend = ServerBackend::Odbc;
    s.rawOdbc = true;
    // The driver gets the text itself, trimmed at its ends; the fields serve only to find the
    // password and to build the shown text.
    s.odbc = text.trimmed();
    QStringList shown;
    for (const Field& f : fields) {
        if (IsPasswordKey(f.key))
            s.password = f.value;
        // "DSN=x; PWD={a;b}" is shown as "dsn=x;pwd=********". Other values come from raw, so they
        // keep their braces.
        shown << f.key + QLatin1Char('=') +
                     (IsPasswordKey(f.key) ? QStringLiteral("********") : f.raw.trimmed());
    }
    return shown.join(QLatin1Char(';'));
}

} // namespace

ConnectionSetting ConnectionSetting::Parse(const QString& text, const QString& baseDir) {
    if (text.trimmed().isEmpty())
        Fail(QStringLiteral("the setting is empty"));
    QVector<Field> fields = SplitFields(text);
    ConnectionSetting s;
    // Has to come before anything is taken, as the password field is removed from the list when it
    // is read.
    s.secretForms_ = SecretForms(fields);
    // Taking the driver below changes fields, but the raw ODBC path and its summary need the
    // complete list, driver included.
    const QVector<Field> asWritten = fields;
    // Without a driver field this looks up an empty name. A null result is no error: it selects
    // the raw ODBC path.
    const ServerKind* kind = KindOfSetting(Take(fields, QStringLiteral("driver")).toLower());
    if (kind)
        s.odbcShown_ = kind->readSetting(s, fields, baseDir);
    else
        s.odbcShown_ = ReadRawOdbc(s, text, asWritten);
    // A server kind can choose the ODBC backend too, with a data source name; rawOdbc tells the
    // two apart.
    if (s.backend == ServerBackend::Odbc)
        s.odbcSummary_ = s.rawOdbc ? RawOdbcSummary(asWritten)
                                   : QStringLiteral("ODBC data source %1").arg(s.dsn);
    return s;
}

QString ConnectionSetting::Describe() const {
    return KindOf(backend).describe(*this);
}

QString ConnectionSetting::Summary() const {
    return KindOf(backend).summary(*this);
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
    // The forms come longest first, so "{abc}" is replaced as a whole before "abc" could leave its
    // braces behind.
    for (const QString& form : secretForms_) {
        qsizetype from = 0;
        while ((from = out.indexOf(form, from)) >= 0) {
            const qsizetype end = from + form.size();
            const bool whole =
                (from == 0 || EndsValue(out.at(from - 1)) || EndsValue(form.front())) &&
                (end == out.size() || EndsValue(out.at(end)) || EndsValue(form.back()));
            if (!whole) {
                // Moves on by one character, not by the form's length, so that an overlapping
                // occurrence is still tested.
                ++from;
                continue;
            }
            out.replace(from, form.size(), QStringLiteral("********"));
            // The length of the mask just written. Searching from its start again would never end
            // for a password that is itself eight asterisks.
            from += 8;
        }
    }
    return out;
}

// Writes a value so that SplitFields reads it back: "a;b}" becomes "{a;b}}}". Spaces at either end
// need braces because an unbraced value is trimmed. An empty value is returned as it is.
QString OdbcValue(const QString& value) {
    if (!value.contains(QLatin1Char(';')) && !value.contains(QLatin1Char('{')) &&
        !value.contains(QLatin1Char('}')) && !value.startsWith(QLatin1Char(' ')) &&
        !value.endsWith(QLatin1Char(' ')))
        return value;
    return QLatin1Char('{') + QString(value).replace(QLatin1Char('}'), QStringLiteral("}}")) +
           QLatin1Char('}');
}

// Parses the text in every case, so a bad setting throws even where the text would be returned
// unchanged.
QString ResolvedSetting(const QString& text, const QString& baseDir) {
    const ConnectionSetting s = ConnectionSetting::Parse(text, baseDir);
    if (s.backend != ServerBackend::Sqlite)
        return text;
    QString resolved = QStringLiteral("driver=sqlite;database=") + OdbcValue(s.database);
    // The default is left out, as TakeTimeout supplies the same value for a missing field.
    if (s.timeoutSeconds != ConnectionSetting::kDefaultTimeoutSeconds)
        resolved += QStringLiteral(";timeout=%1").arg(s.timeoutSeconds);
    if (!s.caFile.isEmpty())
        resolved += QStringLiteral(";cafile=") + OdbcValue(s.caFile);
    return resolved;
}
