#include "catalogue/server/sql/dialects.h"

#include "catalogue/text_widths.h"

#include <array>

namespace {

using Logins = DialectTraits::ClientLogins;

// SQLite: a file, any text in a text column.
DialectTraits SqliteRow() {
    return {
        .dialect = SqlDialect::Sqlite,
        .quoteOpen = '"',
        .quoteClose = '"',
        .idType = QStringLiteral("integer"),
        .textType = QStringLiteral("text"),
        .shortTextType = QStringLiteral("text"),
        .dateTimeType = QStringLiteral("text"),
        .textsAsUtf16 = false,
        .textParam = QStringLiteral("?"),
        .readText = QStringLiteral("%1"),
        .dateParam = QStringLiteral("?"),
        .readDate = QStringLiteral("%1"),
        .listedText = QString(),
        .listsAsJson = true,
        .valuesInSelect = false,
        .cursorThroughOdbc = false,
        .lockTimeout = QString(),
        .readWrite = QString(),
        .clientLogins = Logins::None,
        .grantsDatabaseAndSchema = false,
        .grantColumnsAfterRight = false,
        .loginsOutsideTransaction = false,
        .maxPasswordChars = 0,
        .maxParameters = 32766, // SQLITE_MAX_VARIABLE_NUMBER since 3.32
    };
}

// PostgreSQL.
DialectTraits PostgreSqlRow() {
    const QString shortChars = QString::number(text_width::kShortChars);
    return {
        .dialect = SqlDialect::PostgreSql,
        .quoteOpen = '"',
        .quoteClose = '"',
        .idType = QStringLiteral("bigint"),
        .textType = QStringLiteral("text"),
        .shortTextType = QStringLiteral("varchar(%1)").arg(shortChars),
        .dateTimeType = QStringLiteral("timestamp"),
        .textsAsUtf16 = false,
        .textParam = QStringLiteral("?"),
        .readText = QStringLiteral("%1"),
        .dateParam = QStringLiteral("CAST(? AS timestamp)"),
        // With the era, "AD" or "BC": a year before 1 is not read as
        // after it.
        .readDate = QStringLiteral("to_char(%1, 'YYYY-MM-DD HH24:MI:SS.MS BC') AS %2"),
        // A parameter in a list of values has no type it could be told.
        .listedText = QStringLiteral("CAST(? AS text)"),
        .listsAsJson = false,
        .valuesInSelect = false,
        .cursorThroughOdbc = true,
        .lockTimeout = QString(),
        // Any login may make its sessions read-only by default.
        .readWrite = QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ WRITE"),
        .clientLogins = Logins::RoleWithVerifier,
        .grantsDatabaseAndSchema = true,
        .grantColumnsAfterRight = true,
        .loginsOutsideTransaction = false,
        .maxPasswordChars = 0,
        .maxParameters = 65535, // the protocol's 16-bit count
    };
}

// SQL Server, reached through FreeTDS or Microsoft's ODBC driver.
DialectTraits SqlServerRow() {
    const QString shortChars = QString::number(text_width::kShortChars);
    const QString longChars = QString::number(text_width::kLongChars);
    return {
        .dialect = SqlDialect::SqlServer,
        .quoteOpen = '[',
        .quoteClose = ']',
        .idType = QStringLiteral("bigint"),
        .textType = QStringLiteral("nvarchar(%1)").arg(longChars),
        .shortTextType = QStringLiteral("nvarchar(%1)").arg(shortChars),
        .dateTimeType = QStringLiteral("datetime2(0)"),
        .textsAsUtf16 = true,
        // VARBINARY(MAX) first: a long value arrives as an image, which
        // converts to nothing else. The first byte is BoundValue's lead
        // byte.
        .textParam =
            QStringLiteral("CONVERT(%1, SUBSTRING(CONVERT(VARBINARY(MAX), ?), 2, 2147483647))"),
        .readText = QStringLiteral("CAST(%1 AS varbinary(%2)) AS %3"),
        // Style 120: "yyyy-mm-dd hh:mi:ss", whatever the session's
        // language.
        .dateParam = QStringLiteral("CONVERT(%1, %2, 120)"),
        // Style 121: "yyyy-mm-dd hh:mi:ss[.fff]".
        .readDate = QStringLiteral("CONVERT(varchar(27), %1, 121) AS %2"),
        .listedText = QString(),
        .listsAsJson = false,
        .valuesInSelect = true,
        .cursorThroughOdbc = false,
        .lockTimeout = QStringLiteral("SET LOCK_TIMEOUT %1"),
        .readWrite = QString(),
        .clientLogins = Logins::LoginAndUser,
        .grantsDatabaseAndSchema = false,
        .grantColumnsAfterRight = false,
        // Logins belong to the server, not the database.
        .loginsOutsideTransaction = true,
        // The longest QUOTENAME takes: a longer one would leave an empty
        // statement that does nothing.
        .maxPasswordChars = 128,
        .maxParameters = 2100,
    };
}

} // namespace

const DialectTraits& Traits(SqlDialect dialect) {
    // One row per dialect.
    static const std::array<DialectTraits, 3> table{SqliteRow(), PostgreSqlRow(), SqlServerRow()};
    for (const DialectTraits& row : table) {
        if (row.dialect == dialect)
            return row;
    }
    Q_ASSERT_X(false, "Traits", "a dialect without its row");
    return table.front();
}
