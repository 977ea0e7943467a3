/*
 * Writes the SQL that reads the catalogue, looks up and records submitted files and sets up a
 * session, and converts the texts bound to it. Statements are format strings filled with the
 * pieces of statement_parts, so dialect differences come from the Traits row. The order of a
 * column list fixes the order in which values are bound or results read. For listed rows, the
 * statement and ListedValues must be given the same dialect and rows. StepOf works backwards, from
 * a finished statement's text, so a change to how a statement begins may need a change to its
 * pattern.
 */
#include "catalogue/server/sql/statements.h"

#include "catalogue/server/sql/server_error.h"
#include "catalogue/server/sql/statement_parts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <vector>

namespace sql {

using namespace part;

// Counts UTF-16 units, as nvarchar widths do, so a character outside the basic plane counts as
// two. A text of exactly `chars` units passes.
void CheckTextWidth(const QString& text, int chars, const QString& what) {
    if (text.size() > chars)
        throw ServerError(QStringLiteral("%1 is %2 characters long; the server keeps at most %3")
                              .arg(what)
                              .arg(text.size())
                              .arg(chars)
                              .toStdString(),
                          ServerFailure::Refused);
}

QByteArray Utf16Bytes(const QString& text) {
    QByteArray bytes(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    // QString holds its units in the machine's own byte order. With the swap, "A" leaves as the
    // bytes 41 00 on a big-endian machine too.
    if constexpr (Q_BYTE_ORDER == Q_BIG_ENDIAN) {
        for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
            std::swap(bytes[i], bytes[i + 1]);
    }
    return bytes;
}

// Puts each unit together from its low and high byte, so the machine's byte order does not matter.
// The casts to uchar keep a byte such as E9 from being sign-extended into the high half. An odd
// last byte is dropped.
QString TextFromUtf16Bytes(const QByteArray& bytes) {
    QString text(bytes.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        text[i] = QChar(char16_t(uchar(bytes[2 * i]) | (uchar(bytes[2 * i + 1]) << 8)));
    return text;
}

QVariant BoundValue(SqlDialect d, const QVariant& value) {
    if (!Traits(d).textsAsUtf16 || value.typeId() != QMetaType::QString)
        return value;
    // Qt binds bytes with their own length as the column size, and a column
    // size of 0 is refused by drivers ("Invalid precision value"): NULL goes
    // as a NULL number, which the conversion keeps NULL, and every text
    // after a lead byte, which the statement strips.
    if (value.isNull())
        return QVariant(QMetaType::fromType<int>());
    // "A" becomes 00 41 00 and an empty text the single byte 00, which keeps it distinct from
    // NULL.
    return QVariant(QByteArray(1, '\0') + Utf16Bytes(value.toString()));
}

QString SelectInfo(SqlDialect d) {
    return QStringLiteral("select %1 from %2")
        .arg(Columns(d, {{"Info", "ApplicationVersion", Column::ShortText},
                         {"Info", "DatabaseVersion", Column::ShortText},
                         {"Info", "DatabaseUpdate", Column::Date},
                         {"Info", "ApplicationUpdateLink", Column::LongText},
                         {"Info", "HelpLink", Column::LongText}}),
             Id(d, "Info"));
}

// Sorted by the stored column (not by a result column of the same name,
// which on SQL Server holds bytes).
QString SelectProductTypes(SqlDialect d) {
    return QStringLiteral("select %1 from %2 order by %2.%3")
        .arg(Columns(d, {{"ProductType", "ID", Column::Plain},
                         {"ProductType", "ProductType", Column::LongText}}),
             Id(d, "ProductType"), Id(d, "ProductType"));
}

QString SelectProductNames(SqlDialect d) {
    return QStringLiteral("select %1 from %2 order by %2.%3")
        .arg(Columns(d, {{"ProductName", "ID", Column::Plain},
                         {"ProductName", "ProductTypeID", Column::Plain},
                         {"ProductName", "ProductName", Column::LongText}}),
             Id(d, "ProductName"), Id(d, "ProductName"));
}

// Both joins are inner, so an item whose ProductTypeID or ProductNameID matches no row is left out
// of the result. %5, the name "ID", serves both joined tables.
QString SelectItems(SqlDialect d) {
    // The item's own ID and ProductTypeID, where the join repeats the names.
    return QStringLiteral("select %1 from ((%2 INNER JOIN %3 ON %2.%4=%3.%5) INNER JOIN %6 ON "
                          "%2.%7=%6.%5) order by %2.%8")
        .arg(Columns(d, {{"Item", "ID", Column::Plain},
                         {"Item", "DetailsName", Column::LongText},
                         {"Item", "FileName", Column::LongText},
                         {"Item", "DatePosted", Column::Date},
                         {"Item", "SHA1", Column::ShortText},
                         {"Item", "ISOCRC", Column::ShortText},
                         {"Item", "LCID", Column::Plain},
                         {"Item", "FileSize", Column::ShortText},
                         {"Item", "FileID", Column::ShortText},
                         {"Item", "ProductTypeID", Column::Plain},
                         {"Item", "ProductNameID", Column::Plain},
                         {"Item", "LastUpdate", Column::Date},
                         {"ProductType", "ProductType", Column::LongText},
                         {"ProductName", "ProductName", Column::LongText}}),
             Id(d, "Item"), Id(d, "ProductType"), Id(d, "ProductTypeID"), Id(d, "ID"),
             Id(d, "ProductName"), Id(d, "ProductNameID"), Id(d, "DetailsName"));
}

QString SelectItemLanguages(SqlDialect d) {
    return QStringLiteral("select distinct %1 from %2 order by %1")
        .arg(Id(d, "LCID"), Id(d, "Item"));
}

// Binds four texts in the order listed. An SQL "=" is not true for NULL, so a row with NULL in one
// of these columns is never found.
QString FindItem(SqlDialect d) {
    return QStringLiteral("select %1 from %2 where %3")
        .arg(Id(d, "ID"), Id(d, "Item"),
             ShortTextsEqual(d, {"SHA1", "ISOCRC", "FileID", "FileSize"}));
}

// Verify is part of the match, so the same file with another Verify value counts as a different
// submission.
QString FindSubmission(SqlDialect d) {
    return QStringLiteral("select %1 from %2 where %3")
        .arg(Id(d, "SHA1"), Id(d, "SubmitFile"),
             ShortTextsEqual(d, {"SHA1", "ISOCRC", "FileID", "FileSize", "Verify"}));
}

QString InsertSubmission(SqlDialect d) {
    // The server takes the time itself.
    const QString text = Short(d);
    // %3 is one piece written five times, but each copy carries its own "?", so five values are
    // bound.
    return QStringLiteral("insert into %1 (%2) values (%3, %3, %3, %3, %3, CURRENT_TIMESTAMP)")
        .arg(Id(d, "SubmitFile"),
             Ids(d, {"SHA1", "ISOCRC", "FileID", "FileSize", "Verify", "SubmitTime"}), text);
}

namespace {

// The numbers of the listed rows whose texts match a row of `table`.
QString FindListed(SqlDialect d, const char* table, std::initializer_list<const char*> columns,
                   int rows) {
    // Pairs the columns with the list by position: the first becomes t."SHA1"=v.c0, the next v.c1.
    // Afterwards n is the number of columns, which ListedRows needs for its width.
    QStringList matches;
    int n = 0;
    for (const char* column : columns)
        matches << QStringLiteral("t.%1=v.c%2").arg(Id(d, column)).arg(n++);
    // With `exists`, a listed row gives its number once, however many table rows match it. The
    // numbers come in no set order, so the caller must go by their value.
    return QStringLiteral("%1 select v.k from v where exists (select 1 from %2 t where %3)")
        .arg(ListedRows(d, n, rows), Id(d, table), matches.join(QStringLiteral(" and ")));
}

} // namespace

// The rows {a, b} and {c, d} become the one value [["a","b"],["c","d"]], whose array positions 0
// and 1 json_each returns as k, or else the four values a, b, c, d. These are plain texts: where
// the dialect sends UTF-16 bytes, each must still pass through BoundValue.
QVariantList ListedValues(SqlDialect d, const QList<QStringList>& rows) {
    QVariantList values;
    if (Traits(d).listsAsJson) {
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

QString InsertSubmissions(SqlDialect d, int rows) {
    const QString columns =
        Ids(d, {"SHA1", "ISOCRC", "FileID", "FileSize", "Verify", "SubmitTime"});
    // The width of 5 given to ListedRows must agree with c0 to c4 in the select.
    if (Traits(d).listsAsJson)
        return QStringLiteral("insert into %1 (%2) %3 select c0, c1, c2, c3, c4, "
                              "CURRENT_TIMESTAMP from v order by k")
            .arg(Id(d, "SubmitFile"), columns, ListedRows(d, 5, rows));
    // Short is enough here, without the cast of ListedText: values inserted directly take their
    // type from the target column. `rows` must be at least 1, as an empty list of values is not
    // valid SQL.
    const QString row = QStringLiteral("(%1, %1, %1, %1, %1, CURRENT_TIMESTAMP)").arg(Short(d));
    return QStringLiteral("insert into %1 (%2) values %3")
        .arg(Id(d, "SubmitFile"), columns, RowsOf(row, rows));
}

QString SetLockTimeout(SqlDialect d, int milliseconds) {
    const QString& form = Traits(d).lockTimeout;
    // An empty result means there is no statement to run.
    return form.isEmpty() ? QString() : form.arg(milliseconds);
}

QString SetReadWrite(SqlDialect d) {
    return Traits(d).readWrite;
}

QString StepOf(const QString& statement) {
    struct Kind {
        QRegularExpression pattern; // the table name is its first capture
        const char* step;
    };
    // The table a statement works on, in the order its kinds are told apart;
    // compiled once, as every statement run is named for its failure.
    static const std::vector<Kind> kinds = [] {
        // Skips an opening [ or " and captures the word characters after it, so both [Item] and
        // "Item" give Item.
        const QString name = QStringLiteral("[\\[\"]?(\\w+)");
        const auto kind = [&](const char* pattern, const char* step) {
            return Kind{QRegularExpression(QLatin1String(pattern) + name,
                                           QRegularExpression::CaseInsensitiveOption |
                                               QRegularExpression::DotMatchesEverythingOption),
                        step};
        };
        // The first match wins, so narrow patterns stand before wide ones: "select distinct" would
        // also match the plain select. The look-up of listed files begins with "with", so its
        // pattern is not tied to the start of the text. The \(* skips the brackets SelectItems
        // opens before its first table.
        return std::vector<Kind>{
            kind("^\\s*create table\\s+", "Creating the table %1"),
            kind("^\\s*create (?:unique )?index\\s+\\S+\\s+on\\s+", "Creating an index on %1"),
            kind("\\binsert into\\s+", "Adding rows to %1"),
            kind("^\\s*update\\s+", "Changing %1"),
            kind("^\\s*delete from\\s+", "Removing the rows of %1"),
            kind("^\\s*create role\\s+", "Creating the role %1"),
            kind("\\bcreate login\\s+", "Creating the login %1"),
            kind("\\bcreate user\\s+", "Creating the database user %1"),
            kind("^\\s*grant .*?\\bon\\s+(?:database\\s+|schema\\s+)?", "Granting rights on %1"),
            kind("\\bexists \\(select 1 from\\s+", "Looking up the listed files in %1"),
            kind("^\\s*select distinct .*?\\bfrom\\s+", "Reading the languages of %1"),
            kind("^\\s*select .*?\\bfrom\\s+\\(*", "Reading %1"),
            kind("^\\s*declare \\w+ no scroll cursor for\\s+select .*?\\bfrom\\s+\\(*",
                 "Reading %1"),
        };
    }();
    for (const Kind& kind : kinds) {
        const QRegularExpressionMatch m = kind.pattern.match(statement);
        if (m.hasMatch())
            return QString::fromLatin1(kind.step).arg(m.captured(1));
    }
    // Takes one or two words: "set lock_timeout = 500" gives "Setting LOCK_TIMEOUT", as the "="
    // ends the capture.
    static const QRegularExpression set(QStringLiteral("^\\s*set\\s+(\\w+(?: \\w+)?)"),
                                        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = set.match(statement);
    if (m.hasMatch())
        return QStringLiteral("Setting %1").arg(m.captured(1).toUpper());
    // The fallback gives nothing of the statement away, so a new kind of statement needs a pattern
    // above to be named in messages.
    return QStringLiteral("A statement");
}

} // namespace sql
