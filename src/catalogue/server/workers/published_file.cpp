/*
 * Runs one query for the published files and picks the first row whose version text and date both
 * match the caller's; a missing table counts as no match.
 */
#include "catalogue/server/workers/published_file.h"

#include "catalogue/server/connection/server_values.h"
#include "catalogue/server/sql/published_statements.h"

#include <cmath>

std::optional<PublishedFileRow>
FindPublishedFile(ServerConnection& server, const QString& versionText, double databaseUpdate) {
    QSqlQuery q;
    try {
        q = server.Run(sql::SelectPublishedFile(server.Dialect()));
    } catch (const ServerError& e) {
        if (e.Kind() == ServerFailure::NoTable)
            return std::nullopt;
        throw;
    }
    const RowReader row(q);
    std::optional<PublishedFileRow> found;
    // Reads on to the last row even after a match; `found` makes the first match win over later
    // duplicates.
    while (server.Next(q)) {
        // Dates are kept to the second; their OLE form may differ below it.
        if (found || row.Text("DatabaseVersion") != versionText ||
            std::abs(row.DateOrZero("DatabaseUpdate") - databaseUpdate) > 0.5 / 86400)
            continue;
        found = PublishedFileRow{row.I64("FileSize"), row.Text("SHA256").toLatin1(),
                                 row.Text("Address")};
    }
    return found;
}
