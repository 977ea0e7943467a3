/*
 * Builds an empty catalogue through an open connection: tables, their indexes and one Info row.
 * The backend picks a set of column types, a probe may change that pick for ODBC, and the types
 * are then filled into statements that run in order until one throws ServerError. Nothing tests
 * whether a table exists, so the database must not hold these tables yet.
 */
#include "catalogue/server/schema.h"

#include "catalogue/info.h"
#include "catalogue/server/server_values.h"

namespace {

struct ColumnTypes {
    const char* id;
    const char* text;      // names and links
    // Five of these form the key of SubmitFileUnique: as nvarchar(64) that is 5 * 64 * 2 = 640
    // bytes, which fits SQL Server's 900-byte index key.
    const char* shortText; // hashes, sizes, versions
    const char* dateTime;
};

ColumnTypes TypesFor(ServerBackend backend) {
    switch (backend) {
    case ServerBackend::Sqlite:
        return {"integer", "text", "text", "text"};
    case ServerBackend::PostgreSql:
        return {"bigint", "text", "varchar(64)", "timestamp"};
    case ServerBackend::SqlServer:
    case ServerBackend::Odbc:
        break;
    }
    // Also the starting pick for ODBC, until CreateCatalogueSchema has probed the server.
    return {"bigint", "nvarchar(1000)", "nvarchar(64)", "datetime"};
}

} // namespace

void CreateCatalogueSchema(ServerConnection& server) {
    ColumnTypes t = TypesFor(server.Backend());
    // An ODBC connection may reach any server; ask the driver what it is.
    if (server.Backend() == ServerBackend::Odbc) {
        QSqlQuery probe(server.Database());
        // Executed on the query itself because Run would throw: a server without version() just
        // fails here and keeps the SQL Server types.
        if (probe.exec(QStringLiteral("select version()")) && probe.next() &&
            probe.value(0).toString().contains(QLatin1String("PostgreSQL")))
            t = TypesFor(ServerBackend::PostgreSql);
    }
    const QString id = QString::fromLatin1(t.id);
    const QString text = QString::fromLatin1(t.text);
    const QString shortText = QString::fromLatin1(t.shortText);
    const QString dateTime = QString::fromLatin1(t.dateTime);
    // Placeholder numbers are local to each statement: %1 is shortText in Info but id in Item, so
    // match them to that statement's arg list. An index must come after its table.
    const QStringList statements = {
        QStringLiteral("create table \"Info\" (\"ApplicationVersion\" %1, \"DatabaseVersion\" %1, "
                       "\"DatabaseUpdate\" %2, \"ApplicationUpdateLink\" %3, \"HelpLink\" %3)")
            .arg(shortText, dateTime, text),
        QStringLiteral("create table \"ProductType\" (\"ID\" %1 not null primary key, "
                       "\"ProductType\" %2 not null)")
            .arg(id, text),
        QStringLiteral("create table \"ProductName\" (\"ID\" %1 not null primary key, "
                       "\"ProductTypeID\" %1 not null, \"ProductName\" %2 not null)")
            .arg(id, text),
        QStringLiteral("create table \"Item\" (\"ID\" %1 not null primary key, \"DetailsName\" %2, "
                       "\"FileName\" %2, \"DatePosted\" %3, \"SHA1\" %4, \"ISOCRC\" %4, "
                       "\"LCID\" %1, \"FileSize\" %4, \"FileID\" %4, \"ProductTypeID\" %1, "
                       "\"ProductNameID\" %1, \"LastUpdate\" %3)")
            .arg(id, text, dateTime, shortText),
        QStringLiteral("create index \"ItemSHA1\" on \"Item\" (\"SHA1\")"),
        QStringLiteral("create table \"SubmitFile\" (\"SHA1\" %1, \"ISOCRC\" %1, \"FileID\" %1, "
                       "\"FileSize\" %1, \"Verify\" %1, \"SubmitTime\" %2)")
            .arg(shortText, dateTime),
        // One row per file and fingerprint, however many clients submit it
        // at once; it also serves the look-ups, which start with SHA1.
        QStringLiteral("create unique index \"SubmitFileUnique\" on \"SubmitFile\" (\"SHA1\", "
                       "\"ISOCRC\", \"FileID\", \"FileSize\", \"Verify\")"),
    };
    for (const QString& sql : statements)
        server.Run(sql);
    // Four values fill five columns, since the server supplies DatabaseUpdate; their order must
    // follow the column list.
    server.Run(QStringLiteral("insert into \"Info\" (\"ApplicationVersion\", \"DatabaseVersion\", "
                              "\"DatabaseUpdate\", \"ApplicationUpdateLink\", \"HelpLink\") "
                              "values (?, ?, CURRENT_TIMESTAMP, ?, ?)"),
               {QString::fromLatin1(Info::BuiltInApplicationVersion),
                QString::fromLatin1(Info::BuiltInDatabaseVersion),
                QStringLiteral("https://quillaby.example.org/download"),
                QStringLiteral("https://quillaby.example.org/help")});
}

QVariant DateTimeValue(ServerBackend backend, const QDateTime& dateTime) {
    // Fixed-width text sorts in time order; fractions of a second are dropped.
    if (backend == ServerBackend::Sqlite)
        return DateTimeText(dateTime);
    return dateTime;
}
