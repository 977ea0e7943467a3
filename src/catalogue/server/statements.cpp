/*
 * Builds the SQL text for the catalogue database in three dialects, and turns Qt values into the
 * form those statements expect. The two halves belong together: on SQL Server a text placeholder
 * strips a lead byte that BoundValue adds, and a text column comes back as bytes that
 * TextFromUtf16Bytes decodes. In the same way ListedValues lays out its values just as ListedRows
 * places its parameters. Nothing here runs a statement or keeps a connection. Parameters are
 * positional, so the column order in a statement is the order in which its values must be bound.
 * StepOf works backwards, from a finished statement to a phrase for error messages.
 */
#include "catalogue/server/statements.h"

#include "catalogue/server/connection_setting.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <vector>

namespace sql {
namespace {

// Identifiers keep their letter case: "Name" on the ANSI servers, [Name] on
// SQL Server, whatever QUOTED_IDENTIFIER says.
QString Id(SqlDialect d, const char* name) {
    return d == SqlDialect::SqlServer ? QStringLiteral("[%1]").arg(QLatin1String(name))
                                      : QStringLiteral("\"%1\"").arg(QLatin1String(name));
}

// The order is kept, so in an insert this list decides which placeholder fills which column.
QString Ids(SqlDialect d, std::initializer_list<const char*> names) {
    QStringList out;
    for (const char* name : names)
        out << Id(d, name);
    return out.join(QStringLiteral(", "));
}

// Serves both CreateSchema and the parameter conversions in Text, so on SQL Server a bound text is
// converted to the very type its column was created with.
struct ColumnTypes {
    QString id;
    QString text;      // names and links
    QString shortText; // hashes, sizes, versions
    QString dateTime;
};

// SQL Server leaves the switch and takes the last return, which also gives the function a result
// on every path. The widths come from the same constants that ReadText uses, so a change there
// moves the schema, the parameters and the reads together.
ColumnTypes TypesOf(SqlDialect d) {
    switch (d) {
    case SqlDialect::Sqlite:
        return {QStringLiteral("integer"), QStringLiteral("text"), QStringLiteral("text"),
                QStringLiteral("text")};
    case SqlDialect::PostgreSql:
        return {QStringLiteral("bigint"), QStringLiteral("text"),
                QStringLiteral("varchar(%1)").arg(kShortTextChars), QStringLiteral("timestamp")};
    case SqlDialect::SqlServer:
        break;
    }
    return {QStringLiteral("bigint"), QStringLiteral("nvarchar(%1)").arg(kLongTextChars),
            QStringLiteral("nvarchar(%1)").arg(kShortTextChars), QStringLiteral("datetime2(0)")};
}

// A text parameter for a column of the given kind.
enum class TextKind { Long, Short };

// On SQL Server SUBSTRING counts from 1, so starting at 2 drops the lead byte, and the length
// merely has to reach past the end. "A" is bound as 00 41 00, becomes 41 00 and then nvarchar "A";
// a lone 00 becomes an empty text. The conversion to nvarchar(n) silently cuts what is longer, so
// a text that must stay whole has to pass CheckTextWidth beforehand.
QString Text(SqlDialect d, TextKind kind) {
    if (d != SqlDialect::SqlServer)
        return QStringLiteral("?");
    const QString type = kind == TextKind::Long ? TypesOf(d).text : TypesOf(d).shortText;
    // VARBINARY(MAX) first: a long value arrives as an image, which converts
    // to nothing else. The first byte is BoundValue's lead byte.
    return QStringLiteral("CONVERT(%1, SUBSTRING(CONVERT(VARBINARY(MAX), ?), 2, 2147483647))")
        .arg(type);
}

QString Long(SqlDialect d) {
    return Text(d, TextKind::Long);
}
QString Short(SqlDialect d) {
    return Text(d, TextKind::Short);
}

// A text column in a result. On SQL Server it is read as its UTF-16 bytes,
// which the reader decodes: FreeTDS hands Qt a text in the client's
// character set, and one whose UTF-8 form is longer than Qt's buffer comes
// back as NULL.
QString ReadText(SqlDialect d, const char* table, const char* column, TextKind kind) {
    const QString qualified = Id(d, table) + QLatin1Char('.') + Id(d, column);
    if (d != SqlDialect::SqlServer)
        return qualified;
    // nvarchar(n) counts UTF-16 units of two bytes each, so n units need 2n bytes; a smaller
    // figure would cut the end off a full column.
    const int bytes = 2 * (kind == TextKind::Long ? kLongTextChars : kShortTextChars);
    // A cast leaves a result column without a name, so the alias gives it back the one that
    // readers look it up by.
    return QStringLiteral("CAST(%1 AS varbinary(%2)) AS %3")
        .arg(qualified)
        .arg(bytes)
        .arg(Id(d, column));
}

// Columns of a result, each "table.column" or a text read as above.
struct Column {
    const char* table;
    const char* name;
    // Plain is for numbers and dates, which the driver hands over directly; the other two choose
    // the byte width of the cast on SQL Server.
    enum { Plain, LongText, ShortText } kind;
};

QString Columns(SqlDialect d, std::initializer_list<Column> columns) {
    QStringList out;
    for (const Column& c : columns) {
        if (c.kind == Column::Plain)
            out << Id(d, c.table) + QLatin1Char('.') + Id(d, c.name);
        else
            out << ReadText(d, c.table, c.name,
                            c.kind == Column::LongText ? TextKind::Long : TextKind::Short);
    }
    return out.join(QStringLiteral(", "));
}

// "a"=? and "b"=? ... for short texts.
QString ShortTextsEqual(SqlDialect d, std::initializer_list<const char*> columns) {
    // Values are bound in the order of the columns given. A comparison with NULL is never true in
    // SQL, so a field bound as NULL finds no row, not even one where the column is NULL too.
    QStringList parts;
    for (const char* column : columns)
        parts << Id(d, column) + QLatin1Char('=') + Short(d);
    return parts.join(QStringLiteral(" and "));
}

const char* TableName(IdTable table) {
    switch (table) {
    case IdTable::ProductType:
        return "ProductType";
    case IdTable::ProductName:
        return "ProductName";
    case IdTable::Item:
        return "Item";
    }
    return "Item";
}

} // namespace

// Counts UTF-16 units, as nvarchar does, so a character outside the basic plane counts as two. A
// text of exactly `chars` units passes; one more throws, with `what` opening the message.
void CheckTextWidth(const QString& text, int chars, const QString& what) {
    if (text.size() > chars)
        throw ServerError(QStringLiteral("%1 is %2 characters long; the server keeps at most %3")
                              .arg(what)
                              .arg(text.size())
                              .arg(chars)
                              .toStdString(),
                          ServerFailure::Refused);
}

// Gives little-endian UTF-16 on each host, the byte order in which SQL Server reads binary as
// nvarchar: "A" gives 41 00. There is no byte order mark and no terminator, since either would end
// up in the stored text.
QByteArray Utf16Bytes(const QString& text) {
    QByteArray bytes(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    if constexpr (Q_BYTE_ORDER == Q_BIG_ENDIAN) {
        for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
            std::swap(bytes[i], bytes[i + 1]);
    }
    return bytes;
}

// The inverse of Utf16Bytes, putting the low byte first: 41 00 gives 0x0041. It builds each unit
// from single bytes, so neither the host's byte order nor the alignment of the data matters. An
// odd last byte is dropped. Null and empty input look alike here, so a NULL column must be
// recognised before the call.
QString TextFromUtf16Bytes(const QByteArray& bytes) {
    QString text(bytes.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        text[i] = QChar(char16_t(uchar(bytes[2 * i]) | (uchar(bytes[2 * i + 1]) << 8)));
    return text;
}

// Must be applied to each text bound to a placeholder made by Text on SQL Server: without the lead
// byte the statement would strip half of the first character. Numbers, dates and the other
// dialects pass through unchanged. In Qt 6 a variant holding QString() is not null, so it goes as
// an empty text, a single 00 byte; a variant without a value but of type QString goes as NULL.
QVariant BoundValue(SqlDialect d, const QVariant& value) {
    if (d != SqlDialect::SqlServer || value.typeId() != QMetaType::QString)
        return value;
    // Qt binds bytes with their own length as the column size, and a column
    // size of 0 is refused by drivers ("Invalid precision value"): NULL goes
    // as a NULL number, which the conversion keeps NULL, and every text
    // after a lead byte, which the statement strips.
    if (value.isNull())
        return QVariant(QMetaType::fromType<int>());
    return QVariant(QByteArray(1, '\0') + Utf16Bytes(value.toString()));
}

QVariant DateTimeValue(SqlDialect d, const QDateTime& dateTime) {
    // SQLite has no date type, so dates are kept as text. Year first and zero-padded, they sort by
    // time as plain text, and they have the same form as SQLite's own CURRENT_TIMESTAMP.
    if (d == SqlDialect::Sqlite)
        return dateTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // The wall-clock fields as they are, so that no driver moves them into
    // the session's time zone.
    return QDateTime(dateTime.date(), dateTime.time());
}

// The statements must run in the order returned, because an index can only be created after its
// table. There are no foreign keys, so the server accepts an item whose product type or name does
// not exist; SelectItems leaves such an item out.
QStringList CreateSchema(SqlDialect d) {
    const ColumnTypes t = TypesOf(d);
    const QString& id = t.id;
    const QString& text = t.text;
    const QString& shortText = t.shortText;
    const QString& dateTime = t.dateTime;
    const auto column = [&](const char* name, const QString& type) -> QString {
        return Id(d, name) + QLatin1Char(' ') + type;
    };
    // The server does not generate IDs: the inserts bind them, and a number already in use is
    // refused by the primary key.
    const QString key = id + QStringLiteral(" not null primary key");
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
        QStringLiteral("create table %1 (%2)")
            .arg(Id(d, "SubmitFile"),
                 QStringList{column("SHA1", shortText), column("ISOCRC", shortText),
                             column("FileID", shortText), column("FileSize", shortText),
                             column("Verify", shortText), column("SubmitTime", dateTime)}
                     .join(QStringLiteral(", "))),
        // One row per file and fingerprint, however many clients submit it
        // at once; it also serves the look-ups, which start with SHA1.
        QStringLiteral("create unique index %1 on %2 (%3)")
            .arg(Id(d, "SubmitFileUnique"), Id(d, "SubmitFile"),
                 Ids(d, {"SHA1", "ISOCRC", "FileID", "FileSize", "Verify"})),
    };
}

// The repeated markers expand to one placeholder each, so outside SQL Server this ends in "values
// (?, ?, ?, ?, ?)". Bind the two versions, then the date, then the two links.
QString InsertInfo(SqlDialect d) {
    return QStringLiteral("insert into %1 (%2) values (%3, %3, ?, %4, %4)")
        .arg(Id(d, "Info"),
             Ids(d, {"ApplicationVersion", "DatabaseVersion", "DatabaseUpdate",
                     "ApplicationUpdateLink", "HelpLink"}),
             Short(d), Long(d));
}

QString SelectInfo(SqlDialect d) {
    return QStringLiteral("select %1 from %2")
        .arg(Columns(d, {{"Info", "ApplicationVersion", Column::ShortText},
                         {"Info", "DatabaseVersion", Column::ShortText},
                         {"Info", "DatabaseUpdate", Column::Plain},
                         {"Info", "ApplicationUpdateLink", Column::LongText},
                         {"Info", "HelpLink", Column::LongText}}),
             Id(d, "Info"));
}

// Sorted by the stored column (not by a result column of the same name,
// which on SQL Server holds bytes).
QString SelectProductTypes(SqlDialect d) {
    // Table and column share the name ProductType, hence the qualified "table.column" in the order
    // clause.
    return QStringLiteral("select %1 from %2 order by %2.%3")
        .arg(Columns(d, {{"ProductType", "ID", Column::Plain},
                         {"ProductType", "ProductType", Column::LongText}}),
             Id(d, "ProductType"), Id(d, "ProductType"));
}

// Sorted by name across all product types, not grouped by type; ProductTypeID comes along so that
// the reader can do the grouping.
QString SelectProductNames(SqlDialect d) {
    return QStringLiteral("select %1 from %2 order by %2.%3")
        .arg(Columns(d, {{"ProductName", "ID", Column::Plain},
                         {"ProductName", "ProductTypeID", Column::Plain},
                         {"ProductName", "ProductName", Column::LongText}}),
             Id(d, "ProductName"), Id(d, "ProductName"));
}

// Joins each item to its type and its name by ID. As these are inner joins, an item with a NULL or
// unknown ProductTypeID or ProductNameID does not appear in the result. The opening brackets
// before the first table are allowed for in StepOf, which has to skip them to find the name Item.
QString SelectItems(SqlDialect d) {
    // The item's own ID and ProductTypeID, where the join repeats the names.
    return QStringLiteral("select %1 from ((%2 INNER JOIN %3 ON %2.%4=%3.%5) INNER JOIN %6 ON "
                          "%2.%7=%6.%5) order by %2.%8")
        .arg(Columns(d, {{"Item", "ID", Column::Plain},
                         {"Item", "DetailsName", Column::LongText},
                         {"Item", "FileName", Column::LongText},
                         {"Item", "DatePosted", Column::Plain},
                         {"Item", "SHA1", Column::ShortText},
                         {"Item", "ISOCRC", Column::ShortText},
                         {"Item", "LCID", Column::Plain},
                         {"Item", "FileSize", Column::ShortText},
                         {"Item", "FileID", Column::ShortText},
                         {"Item", "ProductTypeID", Column::Plain},
                         {"Item", "ProductNameID", Column::Plain},
                         {"Item", "LastUpdate", Column::Plain},
                         {"ProductType", "ProductType", Column::LongText},
                         {"ProductName", "ProductName", Column::LongText}}),
             Id(d, "Item"), Id(d, "ProductType"), Id(d, "ProductTypeID"), Id(d, "ID"),
             Id(d, "ProductName"), Id(d, "ProductNameID"), Id(d, "DetailsName"));
}

// The ascending order is part of the contract: ReadLanguages in catalogue_download.cpp passes over
// the first row as the lowest LCID.
QString SelectItemLanguages(SqlDialect d) {
    return QStringLiteral("select distinct %1 from %2 order by %1")
        .arg(Id(d, "LCID"), Id(d, "Item"));
}

// Looks up one file; FindKnownItems is the form for many. No unique index covers these columns of
// Item, so several rows may come back.
QString FindItem(SqlDialect d) {
    return QStringLiteral("select %1 from %2 where %3")
        .arg(Id(d, "ID"), Id(d, "Item"),
             ShortTextsEqual(d, {"SHA1", "ISOCRC", "FileID", "FileSize"}));
}

// Takes the four values of FindItem plus Verify. Together these are the columns of the
// SubmitFileUnique index, so the look-up can use it.
QString FindSubmission(SqlDialect d) {
    return QStringLiteral("select %1 from %2 where %3")
        .arg(Id(d, "SHA1"), Id(d, "SubmitFile"),
             ShortTextsEqual(d, {"SHA1", "ISOCRC", "FileID", "FileSize", "Verify"}));
}

QString InsertSubmission(SqlDialect d) {
    // The server takes the time itself.
    const QString text = Short(d);
    // Five texts are bound and no time. If the same five are already stored, the unique index
    // makes the insert fail, even when a look-up just before found nothing, because another client
    // may have come in between.
    return QStringLiteral("insert into %1 (%2) values (%3, %3, %3, %3, %3, CURRENT_TIMESTAMP)")
        .arg(Id(d, "SubmitFile"),
             Ids(d, {"SHA1", "ISOCRC", "FileID", "FileSize", "Verify", "SubmitTime"}), text);
}

namespace {

// `row` `rows` times, as the rows of an insert: "(...), (...), ...".
QString RowsOf(const QString& row, int rows) {
    // `rows` must be at least 1: with 0 the list is empty and the insert has nothing after
    // "values".
    QStringList values;
    for (int r = 0; r < rows; ++r)
        values << row;
    return values.join(QStringLiteral(", "));
}

// A text in a list of values: PostgreSQL cannot tell a parameter's type there.
QString ListedText(SqlDialect d) {
    return d == SqlDialect::PostgreSql ? QStringLiteral("CAST(? AS text)") : Short(d);
}

// The listed rows as a table v(k, c0, c1, ...), k numbering the rows from 0.
// SQLite takes them as one JSON array of arrays: its driver names every
// bound value and looks each name up in a list, so a statement of a thousand
// values costs more to bind than to run. The others take a list of values.
QString ListedRows(SqlDialect d, int columns, int rows) {
    // For two columns and two rows PostgreSQL gets "with v(k, c0, c1) as (values (0, CAST(? AS
    // text), CAST(? AS text)), (1, CAST(? AS text), CAST(? AS text)))". The row number is written
    // into the text, so only columns times rows values are bound, row by row.
    QStringList names{QStringLiteral("k")};
    for (int c = 0; c < columns; ++c)
        names << QStringLiteral("c%1").arg(c);
    const QString columnNames = names.join(QStringLiteral(", "));
    // For an array, json_each gives the element's index from 0 as its key, which matches the k of
    // the other dialects. The number of rows does not enter the text, so one statement serves a
    // list of any length.
    if (d == SqlDialect::Sqlite) {
        QStringList fields{QStringLiteral("key")};
        for (int c = 0; c < columns; ++c)
            fields << QStringLiteral("json_extract(value, '$[%1]')").arg(c);
        return QStringLiteral("with v(%1) as (select %2 from json_each(?))")
            .arg(columnNames, fields.join(QStringLiteral(", ")));
    }
    QStringList row;
    for (int c = 0; c < columns; ++c)
        row << ListedText(d);
    QStringList values;
    for (int r = 0; r < rows; ++r)
        values
            << QStringLiteral("(%1, %2)").arg(QString::number(r), row.join(QStringLiteral(", ")));
    const QString list = QStringLiteral("values ") + values.join(QStringLiteral(", "));
    // SQL Server takes no bare list of values in a common table expression.
    if (d == SqlDialect::SqlServer)
        return QStringLiteral("with v(%1) as (select * from (%2) t(%1))").arg(columnNames, list);
    return QStringLiteral("with v(%1) as (%2)").arg(columnNames, list);
}

// The numbers of the listed rows whose texts match a row of `table`.
QString FindListed(SqlDialect d, const char* table, std::initializer_list<const char*> columns,
                   int rows) {
    QStringList matches;
    // Numbers the columns c0, c1 and so on, and ends as their count, which ListedRows needs below.
    int n = 0;
    for (const char* column : columns)
        matches << QStringLiteral("t.%1=v.c%2").arg(Id(d, column)).arg(n++);
    // Testing with exists returns a listed row once, however many table rows match it; a join
    // would repeat it. The returned k is the row's index in the caller's list, in no promised
    // order.
    return QStringLiteral("%1 select v.k from v where exists (select 1 from %2 t where %3)")
        .arg(ListedRows(d, n, rows), Id(d, table), matches.join(QStringLiteral(" and ")));
}

} // namespace

// Produces the values for a statement built on ListedRows, so `rows` must have the length the
// statement was built for, and each row as many texts as it has columns. The rows {a, b} and {c,
// d} become the single text [["a","b"],["c","d"]] for SQLite and the four values a, b, c, d
// elsewhere. On SQL Server those texts still need BoundValue.
QVariantList ListedValues(SqlDialect d, const QList<QStringList>& rows) {
    QVariantList values;
    if (d == SqlDialect::Sqlite) {
        QJsonArray list;
        for (const QStringList& row : rows)
            list.append(QJsonArray::fromStringList(row));
        values << QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
        return values;
    }
    for (const QStringList& row : rows) {
        for (const QString& text : row)
            values << text;
    }
    return values;
}

QString FindKnownItems(SqlDialect d, int rows) {
    return FindListed(d, "Item", {"SHA1", "ISOCRC", "FileID", "FileSize"}, rows);
}

QString FindSubmissions(SqlDialect d, int rows) {
    return FindListed(d, "SubmitFile", {"SHA1", "ISOCRC", "FileID", "FileSize", "Verify"}, rows);
}

// Stores many submissions in one statement, with values from ListedValues. If one of them is
// already stored or is listed twice, the unique index refuses the whole statement, so duplicates
// have to be removed first.
QString InsertSubmissions(SqlDialect d, int rows) {
    const QString columns =
        Ids(d, {"SHA1", "ISOCRC", "FileID", "FileSize", "Verify", "SubmitTime"});
    if (d == SqlDialect::Sqlite)
        return QStringLiteral("insert into %1 (%2) %3 select c0, c1, c2, c3, c4, "
                              "CURRENT_TIMESTAMP from v order by k")
            .arg(Id(d, "SubmitFile"), columns, ListedRows(d, 5, rows));
    // PostgreSQL needs no cast here, unlike in ListedText, because the target column tells it the
    // parameter's type.
    const QString row = QStringLiteral("(%1, %1, %1, %1, %1, CURRENT_TIMESTAMP)").arg(Short(d));
    return QStringLiteral("insert into %1 (%2) values %3")
        .arg(Id(d, "SubmitFile"), columns, RowsOf(row, rows));
}

// Oldest first. Times are stored to the second on some servers, so SHA1 settles the order of
// submissions made at the same time.
QString SelectSubmissions(SqlDialect d) {
    return QStringLiteral("select %1 from %2 order by %2.%3, %2.%4")
        .arg(Columns(d, {{"SubmitFile", "SHA1", Column::ShortText},
                         {"SubmitFile", "ISOCRC", Column::ShortText},
                         {"SubmitFile", "FileID", Column::ShortText},
                         {"SubmitFile", "FileSize", Column::ShortText},
                         {"SubmitFile", "Verify", Column::ShortText},
                         {"SubmitFile", "SubmitTime", Column::Plain}}),
             Id(d, "SubmitFile"), Id(d, "SubmitTime"), Id(d, "SHA1"));
}

// An empty table still gives one row, holding NULL, so finding a row does not mean that there is
// an ID.
QString MaxId(SqlDialect d, IdTable table) {
    return QStringLiteral("select max(%1) from %2").arg(Id(d, "ID"), Id(d, TableName(table)));
}

// Nothing in the schema stops two types from having the same name; the order makes the first row
// the one with the lowest ID, so repeated look-ups agree.
QString FindProductType(SqlDialect d) {
    return QStringLiteral("select %1 from %2 where %3=%4 order by %1")
        .arg(Id(d, "ID"), Id(d, "ProductType"), Id(d, "ProductType"), Long(d));
}

QString InsertProductType(SqlDialect d) {
    return QStringLiteral("insert into %1 (%2) values (?, %3)")
        .arg(Id(d, "ProductType"), Ids(d, {"ID", "ProductType"}), Long(d));
}

// Bind the type's ID first, then the name. The same name may exist under several types, so the
// name alone would not identify a row.
QString FindProductName(SqlDialect d) {
    return QStringLiteral("select %1 from %2 where %3=? and %4=%5 order by %1")
        .arg(Id(d, "ID"), Id(d, "ProductName"), Id(d, "ProductTypeID"), Id(d, "ProductName"),
             Long(d));
}

QString InsertProductName(SqlDialect d) {
    return QStringLiteral("insert into %1 (%2) values (?, ?, %3)")
        .arg(Id(d, "ProductName"), Ids(d, {"ID", "ProductTypeID", "ProductName"}), Long(d));
}

// Each row binds twelve values in the column order below, dates and numbers through a bare
// placeholder. SQL Server accepts at most 2100 parameters in a request, so the row count must be
// kept small: 100 rows already take 1200.
QString InsertItems(SqlDialect d, int rows) {
    const QString row =
        QStringLiteral("(?, %1, %1, ?, %2, %2, ?, %2, %2, ?, ?, ?)").arg(Long(d), Short(d));
    return QStringLiteral("insert into %1 (%2) values %3")
        .arg(Id(d, "Item"),
             Ids(d, {"ID", "DetailsName", "FileName", "DatePosted", "SHA1", "ISOCRC", "LCID",
                     "FileSize", "FileID", "ProductTypeID", "ProductNameID", "LastUpdate"}),
             RowsOf(row, rows));
}

QString SelectDatabaseUpdate(SqlDialect d) {
    return QStringLiteral("select %1 from %2").arg(Id(d, "DatabaseUpdate"), Id(d, "Info"));
}

// Has no where clause, so it changes each row of Info and does nothing while the table is empty.
QString SetDatabaseUpdate(SqlDialect d) {
    return QStringLiteral("update %1 set %2=?").arg(Id(d, "Info"), Id(d, "DatabaseUpdate"));
}

// An empty result means that the dialect has no such statement and there is nothing to run;
// callers must test for it, as AllStatements does. SQL Server takes 0 as not waiting at all and -1
// as waiting without limit.
QString SetLockTimeout(SqlDialect d, int milliseconds) {
    if (d != SqlDialect::SqlServer)
        return QString();
    return QStringLiteral("SET LOCK_TIMEOUT %1").arg(milliseconds);
}

// Names what a statement was doing, for use in a failure message: select max("ID") from "Item"
// gives "Reading Item". It recognises the wording of the statements built above, so a change to
// their opening words or to the "exists (select 1 from" part has to be repeated in these patterns.
QString StepOf(const QString& statement) {
    struct Kind {
        QRegularExpression pattern; // the table name is its first capture
        const char* step;
    };
    // The table a statement works on, in the order its kinds are told apart;
    // compiled once, as every statement run is named for its failure.
    static const std::vector<Kind> kinds = [] {
        // Skips an opening bracket or quote, so [Item] and "Item" both capture Item.
        const QString name = QStringLiteral("[\\[\"]?(\\w+)");
        const auto kind = [&](const char* pattern, const char* step) {
            return Kind{QRegularExpression(QLatin1String(pattern) + name,
                                           QRegularExpression::CaseInsensitiveOption |
                                               QRegularExpression::DotMatchesEverythingOption),
                        step};
        };
        // The first match wins, so the narrower "select distinct" stands before the general
        // select. The insert and exists patterns are not tied to the start, because a look-up of
        // listed files begins with its "with" clause. The index pattern steps over the index's own
        // name to capture the table after "on".
        return std::vector<Kind>{
            kind("^\\s*create table\\s+", "Creating the table %1"),
            kind("^\\s*create (?:unique )?index\\s+\\S+\\s+on\\s+", "Creating an index on %1"),
            kind("\\binsert into\\s+", "Adding rows to %1"),
            kind("^\\s*update\\s+", "Changing %1"),
            kind("\\bexists \\(select 1 from\\s+", "Looking up the listed files in %1"),
            kind("^\\s*select distinct .*?\\bfrom\\s+", "Reading the languages of %1"),
            kind("^\\s*select .*?\\bfrom\\s+\\(*", "Reading %1"),
        };
    }();
    for (const Kind& kind : kinds) {
        const QRegularExpressionMatch m = kind.pattern.match(statement);
        if (m.hasMatch())
            return QString::fromLatin1(kind.step).arg(m.captured(1));
    }
    // Digits count as word characters, so "SET LOCK_TIMEOUT 60000" is reported as "Setting
    // LOCK_TIMEOUT 60000".
    static const QRegularExpression set(QStringLiteral("^\\s*set\\s+(\\w+(?: \\w+)?)"),
                                        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = set.match(statement);
    if (m.hasMatch())
        return QStringLiteral("Setting %1").arg(m.captured(1).toUpper());
    return QStringLiteral("A statement");
}

// Pairs each statement with a label, for going through a dialect's whole set. The list is kept by
// hand, so a new statement has to be added here as well. Statements that take a row count appear
// with 3 rows, which brings out the separators between rows, and InsertItems also with 1.
QList<QPair<QString, QString>> AllStatements(SqlDialect d) {
    QList<QPair<QString, QString>> all;
    const QStringList schema = CreateSchema(d);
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
    if (!SetLockTimeout(d, 60000).isEmpty())
        all.append({QStringLiteral("SetLockTimeout"), SetLockTimeout(d, 60000)});
    return all;
}

} // namespace sql
