#include "catalogue/server/statement_parts.h"

#include <QStringList>

namespace sql::part {

// Identifiers keep their letter case: "Name" on the ANSI servers, [Name] on
// SQL Server, whatever QUOTED_IDENTIFIER says.
QString Id(SqlDialect d, const char* name) {
    return d == SqlDialect::SqlServer ? QStringLiteral("[%1]").arg(QLatin1String(name))
                                      : QStringLiteral("\"%1\"").arg(QLatin1String(name));
}

QString Ids(SqlDialect d, std::initializer_list<const char*> names) {
    QStringList out;
    for (const char* name : names)
        out << Id(d, name);
    return out.join(QStringLiteral(", "));
}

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

// Dates are wall times with no zone. Handed over as date-times, the drivers
// place them in the local time zone, where a time in the spring-forward gap
// does not exist and one in the autumn's repeated hour is ambiguous; as text
// in a fixed form they arrive as stored, whatever the zone or the session's
// date style.
QString DateParam(SqlDialect d) {
    switch (d) {
    case SqlDialect::Sqlite:
        return QStringLiteral("?");
    case SqlDialect::PostgreSql:
        return QStringLiteral("CAST(? AS timestamp)");
    case SqlDialect::SqlServer:
        break;
    }
    // Style 120: "yyyy-mm-dd hh:mi:ss", whatever the session's language.
    return QStringLiteral("CONVERT(%1, %2, 120)").arg(TypesOf(d).dateTime, Short(d));
}

QString ReadDate(SqlDialect d, const char* table, const char* column) {
    const QString qualified = Id(d, table) + QLatin1Char('.') + Id(d, column);
    switch (d) {
    case SqlDialect::Sqlite:
        return qualified;
    case SqlDialect::PostgreSql:
        // With the era, "AD" or "BC": a year before 1 is not read as after it.
        return QStringLiteral("to_char(%1, 'YYYY-MM-DD HH24:MI:SS.MS BC') AS %2")
            .arg(qualified, Id(d, column));
    case SqlDialect::SqlServer:
        break;
    }
    // Style 121: "yyyy-mm-dd hh:mi:ss[.fff]".
    return QStringLiteral("CONVERT(varchar(27), %1, 121) AS %2").arg(qualified, Id(d, column));
}

// A text column in a result. On SQL Server it is read as its UTF-16 bytes,
// which the reader decodes: FreeTDS hands Qt a text in the client's
// character set, and one whose UTF-8 form is longer than Qt's buffer comes
// back as NULL.
QString ReadText(SqlDialect d, const char* table, const char* column, TextKind kind) {
    const QString qualified = Id(d, table) + QLatin1Char('.') + Id(d, column);
    if (d != SqlDialect::SqlServer)
        return qualified;
    const int bytes = 2 * (kind == TextKind::Long ? kLongTextChars : kShortTextChars);
    return QStringLiteral("CAST(%1 AS varbinary(%2)) AS %3")
        .arg(qualified)
        .arg(bytes)
        .arg(Id(d, column));
}

QString Columns(SqlDialect d, std::initializer_list<Column> columns) {
    QStringList out;
    for (const Column& c : columns) {
        if (c.kind == Column::Plain)
            out << Id(d, c.table) + QLatin1Char('.') + Id(d, c.name);
        else if (c.kind == Column::Date)
            out << ReadDate(d, c.table, c.name);
        else
            out << ReadText(d, c.table, c.name,
                            c.kind == Column::LongText ? TextKind::Long : TextKind::Short);
    }
    return out.join(QStringLiteral(", "));
}

// "a"=? and "b"=? ... for short texts.
QString ShortTextsEqual(SqlDialect d, std::initializer_list<const char*> columns) {
    QStringList parts;
    for (const char* column : columns)
        parts << Id(d, column) + QLatin1Char('=') + Short(d);
    return parts.join(QStringLiteral(" and "));
}

// `row` `rows` times, as the rows of an insert: "(...), (...), ...".
QString RowsOf(const QString& row, int rows) {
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
    QStringList names{QStringLiteral("k")};
    for (int c = 0; c < columns; ++c)
        names << QStringLiteral("c%1").arg(c);
    const QString columnNames = names.join(QStringLiteral(", "));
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

} // namespace sql::part
