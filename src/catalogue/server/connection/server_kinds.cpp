/*
 * Maps a setting's key or a backend value to the constant row that describes that kind of server.
 * ServerConnection then branches on the row's flags and calls through its function pointers
 * instead of switching on the backend itself. Rows are found by their fields, not their position,
 * so their order matters only for the first, which KindOf falls back on.
 */
#include "catalogue/server/connection/server_kinds.h"

#include "catalogue/server/connection/kinds/kinds.h"

#include <array>

namespace {

// With -1, StartWatchdog turns to the sockets recorded while opening. A local file records none,
// so it gets no watchdog at all.
int NoSocket(const QSqlDatabase&) {
    return -1;
}

// One row per kind of server.
const std::array<ServerKind, 4> kKinds{{
    {
        .backend = ServerBackend::Sqlite,
        .settingKey = "sqlite",
        .qtDriver = "QSQLITE",
        .dialect = SqlDialect::Sqlite,
        .throughOdbc = false,
        .localFile = true,
        .clientLogins = false,
        .readSetting = kind::sqlite::ReadSetting,
        .configure = kind::sqlite::Configure,
        .watchedSocket = NoSocket,
        .failureOf = kind::sqlite::FailureOf,
        .describe = kind::sqlite::Describe,
        .summary = kind::sqlite::Summary,
    },
    {
        .backend = ServerBackend::PostgreSql,
        .settingKey = "postgresql",
        .qtDriver = "QPSQL",
        .dialect = SqlDialect::PostgreSql,
        .throughOdbc = false,
        .localFile = false,
        .clientLogins = true,
        .readSetting = kind::postgresql::ReadSetting,
        .configure = kind::postgresql::Configure,
        .watchedSocket = kind::postgresql::Socket,
        .failureOf = kind::postgresql::FailureOf,
        .describe = kind::postgresql::Describe,
        .summary = kind::postgresql::Summary,
    },
    {
        .backend = ServerBackend::SqlServer,
        .settingKey = "sqlserver",
        .qtDriver = "QODBC",
        .dialect = SqlDialect::SqlServer,
        .throughOdbc = true,
        .localFile = false,
        .clientLogins = true,
        .readSetting = kind::sqlserver::ReadSetting,
        .configure = kind::sqlserver::Configure,
        .watchedSocket = NoSocket,
        .failureOf = kind::sqlserver::FailureOf,
        .describe = kind::sqlserver::Describe,
        .summary = kind::sqlserver::Summary,
    },
    {
        .backend = ServerBackend::Odbc,
        .settingKey = "odbc",
        .qtDriver = "QODBC",
        .dialect = std::nullopt,
        .throughOdbc = true,
        .localFile = false,
        .clientLogins = false,
        .readSetting = kind::odbc::ReadSetting,
        .configure = kind::odbc::Configure,
        .watchedSocket = NoSocket,
        // Most ODBC data sources this reaches are SQL Server.
        .failureOf = kind::sqlserver::FailureOf,
        .describe = kind::odbc::Describe,
        .summary = kind::odbc::Summary,
    },
}};

} // namespace

const ServerKind* KindOfSetting(const QString& key) {
    for (const ServerKind& kind : kKinds) {
        // The match is exact and case-sensitive: "sqlite" finds a row, "SQLite" gives null.
        if (key == QLatin1String(kind.settingKey))
            return &kind;
    }
    return nullptr;
}

const ServerKind& KindOf(ServerBackend backend) {
    for (const ServerKind& kind : kKinds) {
        if (kind.backend == backend)
            return kind;
    }
    // Reached only by a backend without a row, which is then treated as SQLite, a local file; a
    // new ServerBackend value therefore needs its row in the table.
    return kKinds.front();
}
