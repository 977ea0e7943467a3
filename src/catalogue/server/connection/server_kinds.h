#pragma once

#include "catalogue/server/connection/connection_setting.h"
#include "catalogue/server/sql/dialects.h"

#include <QSqlDatabase>
#include <optional>

class QSqlError;
class QSqlQuery;
namespace setting_fields {
struct Field;
}

// What the connection and the setting ask of one kind of server, as data:
// one row of the table in server_kinds.cpp each, whose functions live in the
// kind's own file under kinds/. A new kind of server is a new row there (and
// a dialect row in sql/dialects.cpp if it speaks a new dialect).
struct ServerKind {
    ServerBackend backend;
    const char* settingKey; // driver=KEY in the connection setting
    const char* qtDriver;   // the Qt SQL driver's name

    // The dialect; none when it is asked of the driver once open (an ODBC
    // data source may reach any server).
    std::optional<SqlDialect> dialect;
    // Reached through ODBC: every statement is prepared, so that it carries
    // the query time-out, and batches run on the connection's own handle.
    bool throughOdbc;
    // A file with no server to wait for: a missing one is refused unless the
    // database is being created, and its open needs no watch on sockets.
    bool localFile;
    // quillaby-cli init may give the clients a login of their own.
    bool clientLogins;

    // Reads the setting's fields for this kind into `setting` (a relative
    // path against `baseDir`). Returns the setting as it may be shown where
    // Describe shows it as written (ODBC), else an empty text.
    QString (*readSetting)(ConnectionSetting& setting, QVector<setting_fields::Field>& fields,
                           const QString& baseDir);
    // Sets the driver's fields for `setting`. Returns what a failed login may
    // mean that the driver's words do not say, or an empty text.
    QString (*configure)(QSqlDatabase& db, const ConnectionSetting& setting, bool readsOnly);
    // The socket a watchdog shuts when a wait passes the limit, or -1 (the
    // sockets seen while opening are shut instead).
    int (*watchedSocket)(const QSqlDatabase& db);
    // Tells a statement the server refused for the values it was given from
    // one that failed for any other reason, by the codes the server gives.
    ServerFailure (*failureOf)(const QSqlError& error, const QSqlQuery* query);
    // ConnectionSetting::Describe and Summary.
    QString (*describe)(const ConnectionSetting& setting);
    QString (*summary)(const ConnectionSetting& setting);
};

// The row of `backend`.
const ServerKind& KindOf(ServerBackend backend);
// The row whose settingKey is `key`, or null.
const ServerKind* KindOfSetting(const QString& key);
