/*
 * Builds the SQL texts that create, fill and read the catalogue for the dialect passed in; running
 * them and binding their values is left to the caller. Parameters are positional, so values are
 * bound in the order of the column list or the condition. The schema has to be run before the
 * rest. The tables make no IDs of their own: each insert is given its ID, and MaxId tells the
 * highest one in use. AllStatements gathers these texts and the client's under names.
 */
#include "catalogue/server/maintenance/maintainer_statements.h"

#include "catalogue/server/connection/server_values.h"
#include "catalogue/server/maintenance/client_role_statements.h"
#include "catalogue/server/sql/published_statements.h"
#include "catalogue/server/sql/statement_parts.h"

namespace sql {

using namespace part;

namespace {

const char* TableName(IdTable table) {
    switch (table) {
    case IdTable::ProductType:
        return "ProductType";
    case IdTable::ProductName:
        return "ProductName";
    case IdTable::Item:
        return "Item";
    }
    // Reached only by a value outside the enumerators, since the switch returns for each of the
    // three.
    return "Item";
}

} // namespace

// The fields are taken as they stand, with no zone in the text, so a caller holding a local time
// has to convert it to UTC first.
QVariant DateTimeValue(const QDateTime& dateTime) {
    // The wall-clock fields as text, for DateParam: no driver moves them
    // into a time zone.
    return DateTimeText(dateTime);
}

// The list must be run in its order, as each index comes after the table it is made on. No foreign
// key is declared: the database does not check that a ProductTypeID or ProductNameID names an
// existing row, so whoever inserts has to see to that.
QStringList CreateSchema(SqlDialect d) {
    const ColumnTypes t = TypesOf(d);
    const QString& id = t.id;
    const QString& text = t.text;
    const QString& shortText = t.shortText;
    const QString& dateTime = t.dateTime;
    // One column definition: the quoted name, a space and the type. Constraints are passed as part
    // of the type, which is how `key` and `notNull` get into the text.
    const auto column = [&](const char* name, const QString& type) -> QString {
        return Id(d, name) + QLatin1Char(' ') + type;
    };
    // The ID is supplied with each insert; the primary key refuses a number that is already taken.
    const QString key = id + QStringLiteral(" not null primary key");
    const QString notNull = QStringLiteral(" not null");
    return {
        QStringLiteral("create table %1 (%2)")
            .arg(Id(d, "Info"),
                 QStringList{column("ApplicationVersion", shortText),
                             column("DatabaseVersion", shortText),
                             column("DatabaseUpdate", dateTime),
                             column("ApplicationUpdateLink", text), column("HelpLink", text)}
                     .join(QStringLiteral(", "))),
        QStringLiteral("create table %1 (%2, %3)")
            .arg(Id(d, "ProductType"), column("ID", key),
                 column("ProductType", text + QStringLiteral(" not null"))),
        QStringLiteral("create table %1 (%2, %3, %4)")
            .arg(Id(d, "ProductName"), column("ID", key),
                 column("ProductTypeID", id + QStringLiteral(" not null")),
                 column("ProductName", text + QStringLiteral(" not null"))),
        QStringLiteral("create table %1 (%2)")
            .arg(Id(d, "Item"),
                 QStringList{column("ID", key), column("DetailsName", text),
                             column("FileName", text), column("DatePosted", dateTime),
                             column("SHA1", shortText), column("ISOCRC", shortText),
                             column("LCID", id), column("FileSize", shortText),
                             column("FileID", shortText), column("ProductTypeID", id),
                             column("ProductNameID", id), column("LastUpdate", dateTime)}
                     .join(QStringLiteral(", "))),
        QStringLiteral("create index %1 on %2 (%3)")
            .arg(Id(d, "ItemSHA1"), Id(d, "Item"), Id(d, "SHA1")),
        // Every submission has all six values: a row without them, which a
        // client's login could otherwise add, is refused.
        QStringLiteral("create table %1 (%2)")
            .arg(Id(d, "SubmitFile"), QStringList{column("SHA1", shortText + notNull),
                                                  column("ISOCRC", shortText + notNull),
                                                  column("FileID", shortText + notNull),
                                                  column("FileSize", shortText + notNull),
                                                  column("Verify", shortText + notNull),
                                                  column("SubmitTime", dateTime + notNull)}
                                          .join(QStringLiteral(", "))),
        // One row per file and fingerprint, however many clients submit it
        // at once; it also serves the look-ups, which start with SHA1.
        QStringLiteral("create unique index %1 on %2 (%3)")
            .arg(Id(d, "SubmitFileUnique"), Id(d, "SubmitFile"),
                 Ids(d, {"SHA1", "ISOCRC", "FileID", "FileSize", "Verify"})),
    };
}

QString InsertInfo(SqlDialect d) {
    // The places are numbered by kind and not by position: %3 is a short text, %4 a long one, %5
    // the date. The values are still bound in column order: two versions, the date, two links.
    return QStringLiteral("insert into %1 (%2) values (%3, %3, %5, %4, %4)")
        .arg(Id(d, "Info"),
             Ids(d, {"ApplicationVersion", "DatabaseVersion", "DatabaseUpdate",
                     "ApplicationUpdateLink", "HelpLink"}),
             Short(d), Long(d), DateParam(d));
}

QString SelectSubmissions(SqlDialect d) {
    // SHA1 settles the order of lines with the same SubmitTime. Lines equal in both come in no
    // fixed order.
    return QStringLiteral("select %1 from %2 order by %2.%3, %2.%4")
        .arg(Columns(d, {{"SubmitFile", "SHA1", Column::ShortText},
                         {"SubmitFile", "ISOCRC", Column::ShortText},
                         {"SubmitFile", "FileID", Column::ShortText},
                         {"SubmitFile", "FileSize", Column::ShortText},
                         {"SubmitFile", "Verify", Column::ShortText},
                         {"SubmitFile", "SubmitTime", Column::Date}}),
             Id(d, "SubmitFile"), Id(d, "SubmitTime"), Id(d, "SHA1"));
}

QString MaxId(SqlDialect d, IdTable table) {
    // On an empty table max gives one row holding null, not zero rows, so the caller has to treat
    // null as "no ID yet".
    return QStringLiteral("select max(%1) from %2").arg(Id(d, "ID"), Id(d, TableName(table)));
}

QString FindProductType(SqlDialect d) {
    // The table and its text column share the name ProductType, hence the same Id twice. No index
    // makes the names unique, so several rows can match; the order puts the lowest ID first, 3
    // before 7, and a caller that reads only the first row gets the same one each time.
    return QStringLiteral("select %1 from %2 where %3=%4 order by %1")
        .arg(Id(d, "ID"), Id(d, "ProductType"), Id(d, "ProductType"), Long(d));
}

QString InsertProductType(SqlDialect d) {
    // The ID is bound first, then the name.
    return QStringLiteral("insert into %1 (%2) values (?, %3)")
        .arg(Id(d, "ProductType"), Ids(d, {"ID", "ProductType"}), Long(d));
}

QString FindProductName(SqlDialect d) {
    // The type is part of the condition because the same product name may stand under two types,
    // each with its own ID. ProductTypeID is bound before the name, and the lowest ID again comes
    // first.
    return QStringLiteral("select %1 from %2 where %3=? and %4=%5 order by %1")
        .arg(Id(d, "ID"), Id(d, "ProductName"), Id(d, "ProductTypeID"), Id(d, "ProductName"),
             Long(d));
}

QString InsertProductName(SqlDialect d) {
    return QStringLiteral("insert into %1 (%2) values (?, ?, %3)")
        .arg(Id(d, "ProductName"), Ids(d, {"ID", "ProductTypeID", "ProductName"}), Long(d));
}

QString InsertItems(SqlDialect d, int rows) {
    // The twelve values of one row, in the order of the columns below: ID, two long texts, a date,
    // two short texts, LCID, two short texts, two IDs, a date. A column added, moved or given
    // another type needs the same change here, in CreateSchema and in kItemColumns.
    const QString row = QStringLiteral("(?, %1, %1, %3, %2, %2, ?, %2, %2, ?, ?, %3)")
                            .arg(Long(d), Short(d), DateParam(d));
    // All rows share one statement, their values bound row after row: 3 rows take 36. The caller
    // picks `rows` so that twelve times as many parameters stay within the server's limit.
    return QStringLiteral("insert into %1 (%2) values %3")
        .arg(Id(d, "Item"),
             Ids(d, {"ID", "DetailsName", "FileName", "DatePosted", "SHA1", "ISOCRC", "LCID",
                     "FileSize", "FileID", "ProductTypeID", "ProductNameID", "LastUpdate"}),
             RowsOf(row, rows));
}

QString SelectDatabaseUpdate(SqlDialect d) {
    // No condition is needed while Info holds its one row; a second row would give a second date.
    return QStringLiteral("select %1 from %2")
        .arg(ReadDate(d, "Info", "DatabaseUpdate"), Id(d, "Info"));
}

QString SetDatabaseUpdate(SqlDialect d) {
    // Without a condition this sets the date in every row of Info, and changes nothing, without an
    // error, when Info is empty.
    return QStringLiteral("update %1 set %2=%3")
        .arg(Id(d, "Info"), Id(d, "DatabaseUpdate"), DateParam(d));
}

QList<QPair<QString, QString>> AllStatements(SqlDialect d) {
    QList<QPair<QString, QString>> all;
    const QStringList schema = CreateSchema(d);
    // Numbered from 1, so the seven statements read "CreateSchema 1" to "CreateSchema 7", in the
    // order they must run.
    for (qsizetype i = 0; i < schema.size(); ++i)
        all.append({QStringLiteral("CreateSchema %1").arg(i + 1), schema.at(i)});
    all.append({QStringLiteral("InsertInfo"), InsertInfo(d)});
    all.append({QStringLiteral("SelectInfo"), SelectInfo(d)});
    all.append({QStringLiteral("SelectProductTypes"), SelectProductTypes(d)});
    all.append({QStringLiteral("SelectProductNames"), SelectProductNames(d)});
    all.append({QStringLiteral("SelectItems"), SelectItems(d)});
    all.append({QStringLiteral("SelectItemLanguages"), SelectItemLanguages(d)});
    all.append({QStringLiteral("FindItem"), FindItem(d)});
    all.append({QStringLiteral("FindSubmission"), FindSubmission(d)});
    all.append({QStringLiteral("InsertSubmission"), InsertSubmission(d)});
    // Statements whose text grows with a row count are listed for a sample count; 3 shows the
    // repeated part and what joins it.
    all.append({QStringLiteral("FindKnownItems 3"), FindKnownItems(d, 3)});
    all.append({QStringLiteral("FindSubmissions 3"), FindSubmissions(d, 3)});
    all.append({QStringLiteral("InsertSubmissions 3"), InsertSubmissions(d, 3)});
    all.append({QStringLiteral("SelectSubmissions"), SelectSubmissions(d)});
    for (IdTable t : {IdTable::ProductType, IdTable::ProductName, IdTable::Item})
        all.append({QStringLiteral("MaxId %1").arg(QLatin1String(TableName(t))), MaxId(d, t)});
    all.append({QStringLiteral("FindProductType"), FindProductType(d)});
    all.append({QStringLiteral("InsertProductType"), InsertProductType(d)});
    all.append({QStringLiteral("FindProductName"), FindProductName(d)});
    all.append({QStringLiteral("InsertProductName"), InsertProductName(d)});
    all.append({QStringLiteral("InsertItems 1"), InsertItems(d, 1)});
    all.append({QStringLiteral("InsertItems 3"), InsertItems(d, 3)});
    all.append({QStringLiteral("SelectDatabaseUpdate"), SelectDatabaseUpdate(d)});
    all.append({QStringLiteral("SetDatabaseUpdate"), SetDatabaseUpdate(d)});
    all.append({QStringLiteral("CreatePublishedTable"), CreatePublishedTable(d)});
    all.append({QStringLiteral("SelectPublishedFile"), SelectPublishedFile(d)});
    all.append({QStringLiteral("DeletePublishedFiles"), DeletePublishedFiles(d)});
    all.append({QStringLiteral("InsertPublishedFile"), InsertPublishedFile(d)});
    // A sample name that passes IsPlainRoleName; a refused one would leave the role statements
    // below empty.
    const QString role = QStringLiteral("quillaby_client");
    switch (Traits(d).clientLogins) {
    case DialectTraits::ClientLogins::None:
        break;
    case DialectTraits::ClientLogins::RoleWithVerifier:
        // The sample verifier has the shape CreateClientRolePostgreSql checks for, as anything
        // else would give an empty text here.
        all.append({QStringLiteral("CreateClientRole"),
                    CreateClientRolePostgreSql(role, QStringLiteral("SCRAM-SHA-256$4096:c2FsdA==$"
                                                                    "c3RvcmVk:c2VydmVy"))});
        break;
    case DialectTraits::ClientLogins::LoginAndUser:
        all.append({QStringLiteral("CreateClientLogin"), CreateClientLoginSqlServer(role)});
        all.append({QStringLiteral("CreateClientUser"), CreateClientUserSqlServer(role)});
        break;
    }
    // The database and schema names reach the text only in a dialect that grants on both. Without
    // client logins the list is empty and the loop adds nothing.
    const QStringList grants =
        ClientRoleGrants(d, role, QStringLiteral("Quillaby"), QStringLiteral("public"));
    for (qsizetype i = 0; i < grants.size(); ++i)
        all.append({QStringLiteral("ClientRoleGrant %1").arg(i + 1), grants.at(i)});
    // An empty text means the dialect has no such statement, so no entry is made for it.
    if (!SetLockTimeout(d, 60000).isEmpty())
        all.append({QStringLiteral("SetLockTimeout"), SetLockTimeout(d, 60000)});
    return all;
}

} // namespace sql
