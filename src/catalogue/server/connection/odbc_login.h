#pragma once

#include "catalogue/server/connection/connection_setting.h"

#include <QString>

// What Qt's ODBC driver is handed for a setting. Qt reads its "database
// name" as a data source name and writes "DSN=" before it, unless the text
// holds "DRIVER=" or "SERVER=" (then it is a whole connection string) or
// ".dsn" (then it is a file DSN); the user and the password it appends as
// ";UID=" and ";PWD=", so they come here already written as the driver reads
// them. The driver manager hands the driver the text with its terminating
// NUL, which the last field takes (a password "pw" arrived as "pw\0"): the
// text's last field is ended by ';' here, so that the NUL is an empty field.
// The port a default SQL Server instance listens on.
constexpr int kSqlServerDefaultPort = 1433;

struct OdbcLogin {
    QString connection;
    QString user;
    QString password;
};

// The two drivers SQL Server is reached through.
enum class SqlServerDriver { Microsoft, FreeTds };

struct SqlServerDriverName {
    SqlServerDriver kind = SqlServerDriver::FreeTds;
    QString name; // as it stands after DRIVER=
};

// Microsoft's ODBC driver where it is registered (the newest version of it),
// else FreeTDS.
SqlServerDriverName FindSqlServerDriver();

// The newest "ODBC Driver N for SQL Server" section of an odbcinst.ini text,
// braced as DRIVER= takes it; empty when there is none.
QString NewestMicrosoftDriver(const QString& odbcinst);

// driver=sqlserver. Throws ServerError for what the driver cannot do
// (strict encryption or certificate checks through FreeTDS, a value FreeTDS
// cannot read back as written).
// `readsOnly`: a connection that only reads, which an availability group
// may send to a readable secondary (ApplicationIntent=ReadOnly), trying all
// of a listener's addresses at once (MultiSubnetFailover=Yes).
OdbcLogin SqlServerLogin(const ConnectionSetting& setting, const SqlServerDriverName& driver,
                         bool readsOnly = false);

// What a failed login through FreeTDS may mean that its own words ("Adaptive
// Server connection failed") do not say, for a setting that asks for
// encryption or a checked certificate; empty for any other.
QString SqlServerLoginNote(const ConnectionSetting& setting, const SqlServerDriverName& driver);

// driver=odbc and raw ODBC connection strings. Throws ServerError for a
// data source name that Qt would take for a file.
OdbcLogin OdbcSettingLogin(const ConnectionSetting& setting);

// The ODBC driver manager's login and connection time-outs, in seconds, as
// Qt's connect options.
QString OdbcTimeouts(int seconds);
