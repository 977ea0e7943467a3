#pragma once

#include "catalogue/server/sql/server_error.h"

#include <QString>
#include <QStringList>

enum class ServerBackend { Sqlite, PostgreSql, SqlServer, Odbc };

// The connection setting is one text of `key=value;` fields:
//   driver=sqlite;database=PATH
//   driver=postgresql;host=H[,H2...];port=P[,P2...];database=D;user=U;password=W
//                     [;target_session_attrs=prefer-standby|any|...]
//   driver=sqlserver;server=H[\\INSTANCE];[port=P;]database=D;user=U;password=W
//                    [;encrypt=no|yes|strict][;trustservercertificate=yes|no]
//                    [;hostnameincertificate=NAME]
//   driver=odbc;dsn=NAME;...          (the other fields go to ODBC as they are)
// or any raw ODBC connection string. A value holding ';' is written in braces:
// password={a;b}. Every form but a raw ODBC string takes timeout=SECONDS
// (default 60) and cafile=PATH (certificate authorities trusted, besides the
// system's, for the published catalogue file's https address; with FreeTDS
// also the ones SQL Server's certificate must come from).
struct ConnectionSetting {
    ServerBackend backend = ServerBackend::Sqlite;
    QString host; // PostgreSql: the hosts as libpq takes them, "a,b"
    int port = 0; // PostgreSql: the first port
    QString database;
    QString user;
    QString password;
    // Odbc: with driver=odbc the fields after dsn, uid and pwd; for a raw
    // ODBC connection string the string as written.
    QString odbc;
    QString dsn;          // driver=odbc: the data source name
    bool rawOdbc = false; // the setting is a raw ODBC connection string

    // SqlServer: server=host\INSTANCE names an instance, whose port the
    // driver looks up (port 0: none given, the driver's default).
    QString instance;
    enum class Encrypt { DriverDefault, No, Yes, Strict };
    Encrypt encrypt = Encrypt::DriverDefault;
    enum class Trust { DriverDefault, No, Yes };
    Trust trustServerCertificate = Trust::DriverDefault;
    QString hostNameInCertificate;
    // timeout=SECONDS: how long to wait for any one answer from the server
    // (a connection, a statement's first result, the next rows), not for a
    // whole download.
    static constexpr int kDefaultTimeoutSeconds = 60;
    int timeoutSeconds = kDefaultTimeoutSeconds;
    // cafile=PATH: authorities trusted for the published file's https
    // address, and through FreeTDS for SQL Server's certificate; the field's
    // position, for messages about the file.
    QString caFile;
    int caFileField = 0;

    // PostgreSql: the hosts tried in turn, as libpq tries them, with one
    // port for all or one each; what the reading connections (the update
    // check, the download) ask of the server they settle on. With several
    // hosts that is a standby where there is one, unless the setting says
    // otherwise; a connection that writes always asks for the primary.
    QStringList hosts;
    QList<int> ports;
    QString readSessionAttrs;
    static constexpr int kMaxHosts = 16;

    // Throws ServerError naming the field at fault by position (and by key
    // when it is one of ours), never showing a value. A relative sqlite path is
    // taken relative to `baseDir` (the folder of the file that names it).
    static ConnectionSetting Parse(const QString& text, const QString& baseDir = QString());

    // The setting for messages: every field but the password.
    QString Describe() const;
    // Where the setting leads, for a user's eyes: the kind of server, its
    // host (and port or instance) and database, or the ODBC data source or
    // driver; no user, no password, no other field of the setting.
    QString Summary() const;

    // Replaces the password in `text`, e.g. a driver's error, in every form
    // the setting holds it (as written, braced, escaped) wherever it stands
    // as a whole value; never inside a longer word.
    QString Redact(const QString& text) const;

    // An ODBC setting as it may be shown (the password starred out), and
    // where it leads; Describe and Summary build on them, through Redact.
    const QString& OdbcShown() const { return odbcShown_; }
    const QString& OdbcSummary() const { return odbcSummary_; }

private:
    QStringList secretForms_; // longest first
    QString odbcShown_;       // the ODBC string with the password starred out
    QString odbcSummary_;     // Summary() of an ODBC setting
};

// A value as it stands in an ODBC connection string: as it is, or in braces
// (with "}}" for "}") when it holds ';', a brace or edge spaces.
QString OdbcValue(const QString& value);

// The setting as the workers are handed it, who open it without knowing
// where it was written: a relative sqlite path made absolute against
// `baseDir` (the folder of the file that names it), every other field as it
// was. Throws ServerError as Parse does.
QString ResolvedSetting(const QString& text, const QString& baseDir);
