/*
 * Builds the create, select, delete and insert statements for the table that records the published
 * cache file, with quoting, column types and text forms taken from the dialect's pieces in
 * statement_parts.
 */
#include "catalogue/server/sql/published_statements.h"

#include "catalogue/server/sql/statement_parts.h"

namespace sql {

using namespace part;

QString CreatePublishedTable(SqlDialect d) {
    const ColumnTypes t = TypesOf(d);
    return QStringLiteral("create table %1 (%2 %3, %4 %5, %6 %7 not null, %8 %3 not null, %9 %10 "
                          "not null)")
        .arg(Id(d, kPublishedTable), Id(d, "DatabaseVersion"), t.shortText, Id(d, "DatabaseUpdate"),
             t.dateTime, Id(d, "FileSize"), t.id, Id(d, "SHA256"), Id(d, "Address"), t.text);
}

QString SelectPublishedFile(SqlDialect d) {
    return QStringLiteral("select %1 from %2")
        .arg(Columns(d, {{kPublishedTable, "DatabaseVersion", Column::ShortText},
                         {kPublishedTable, "DatabaseUpdate", Column::Date},
                         {kPublishedTable, "FileSize", Column::Plain},
                         {kPublishedTable, "SHA256", Column::ShortText},
                         {kPublishedTable, "Address", Column::LongText}}),
             Id(d, kPublishedTable));
}

QString DeletePublishedFiles(SqlDialect d) {
    return QStringLiteral("delete from %1").arg(Id(d, kPublishedTable));
}

QString InsertPublishedFile(SqlDialect d) {
    // The places are not in numeric order: %5, the date parameter, stands second, and %3, a short
    // text, serves both the version and the hash. Five values are still bound, in the order of the
    // column list.
    return QStringLiteral("insert into %1 (%2) values (%3, %5, ?, %3, %4)")
        .arg(Id(d, kPublishedTable),
             Ids(d, {"DatabaseVersion", "DatabaseUpdate", "FileSize", "SHA256", "Address"}),
             Short(d), Long(d), DateParam(d));
}

} // namespace sql
