/*
 * Reads the setting of a SQLite database file, applies it to a QSqlDatabase, and sorts a failed
 * query's error into a ServerFailure. ReadSetting leaves an absolute path in `database`, which
 * Configure and both text functions then use as it stands.
 */
#include "catalogue/server/connection/kinds/kinds.h"

#include "catalogue/server/connection/setting_fields.h"

#include <QDir>
#include <QSqlError>

namespace kind::sqlite {

using namespace setting_fields;

QString ReadSetting(ConnectionSetting& s, Fields& fields, const QString& baseDir) {
    const QString kind = QStringLiteral("sqlite");
    s.backend = ServerBackend::Sqlite;
    s.database = Require(fields, QStringLiteral("database"), kind);
    // A relative name is taken from `baseDir`, or from the working directory when that is empty:
    // shop.db under /srv/app becomes /srv/app/shop.db.
    if (QDir::isRelativePath(s.database))
        s.database =
            QDir(baseDir.isEmpty() ? QDir::currentPath() : baseDir).absoluteFilePath(s.database);
    s.timeoutSeconds = TakeTimeout(fields);
    TakeCaFile(s, fields);
    RejectLeftovers(fields, kind);
    return QString();
}

QString Configure(QSqlDatabase& db, const ConnectionSetting& s, bool) {
    db.setDatabaseName(s.database);
    // The option counts milliseconds, so 5 seconds are written as 5000.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(s.timeoutSeconds * 1000));
    return QString();
}

ServerFailure FailureOf(const QSqlError& e, const QSqlQuery*) {
    // Extended result codes: the low byte is the primary code.
    const int number = e.nativeErrorCode().toInt();
    // Must come before the mask below: 2067 and 1555 both have the low byte 19 and would otherwise
    // end up as Refused.
    if (number == 2067 /* CONSTRAINT_UNIQUE */ || number == 1555 /* PRIMARYKEY */)
        return ServerFailure::Duplicate;
    // SQLite names no code of its own for it.
    if (e.databaseText().startsWith(QLatin1String("no such table")))
        return ServerFailure::NoTable;
    const int primary = number & 0xFF;
    if (primary == 18 /* TOOBIG */ || primary == 19 /* CONSTRAINT */ ||
        primary == 20 /* MISMATCH */)
        return ServerFailure::Refused;
    return ServerFailure::Other;
}

QString Describe(const ConnectionSetting& s) {
    return QStringLiteral("sqlite database %1").arg(s.database);
}

QString Summary(const ConnectionSetting& s) {
    return QStringLiteral("SQLite database %1").arg(s.database);
}

} // namespace kind::sqlite
