#pragma once

#include "catalogue/server/connection_setting.h"

#include <QString>

// What Qt's ODBC driver is handed for a setting. Qt reads its "database
// name" as a data source name and writes "DSN=" before it, unless the text
// holds "DRIVER=" or "SERVER=" (then it is a whole connection string) or
// ".dsn" (then it is a file DSN); the user and the password it appends as
// ";UID=" and ";PWD=", so they come here already in braces where needed.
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

// Microsoft's ODBC driver where it is registered, else FreeTDS.
SqlServerDriverName FindSqlServerDriver();

// driver=sqlserver. Throws ServerError for what the driver cannot do
// (strict encryption or certificate checks through FreeTDS).
OdbcLogin SqlServerLogin(const ConnectionSetting& setting, const SqlServerDriverName& driver);

// driver=odbc and raw ODBC connection strings. Throws ServerError for a
// data source name that Qt would take for a file.
OdbcLogin OdbcSettingLogin(const ConnectionSetting& setting);
