/*
 * Runs the schema's statements one by one, then adds the Info row, which needs its table in place.
 * The fields of `now` are labelled UTC without being converted, so a caller must pass UTC.
 */
#include "catalogue/server/maintenance/schema.h"

#include "catalogue/info.h"
#include "catalogue/server/maintenance/maintainer_statements.h"

void CreateCatalogueSchema(ServerConnection& server, const QDateTime& now) {
    const SqlDialect d = server.Dialect();
    for (const QString& statement : sql::CreateSchema(d))
        server.Run(statement);
    // Seconds only, as every other date the maintainers' commands write.
    const QDateTime second(
        now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()), Qt::UTC);
    // The values follow InsertInfo's columns: application version, database version, date,
    // download link, help link.
    server.Run(sql::InsertInfo(d),
               {QString::fromLatin1(Info::BuiltInApplicationVersion),
                QString::fromLatin1(Info::BuiltInDatabaseVersion), sql::DateTimeValue(second),
                QStringLiteral("https://quillaby.example.org/download"),
                QStringLiteral("https://quillaby.example.org/help")});
}
