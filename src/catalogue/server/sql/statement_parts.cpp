#include "catalogue/server/sql/statement_parts.h"

#include <QStringList>

namespace sql::part {

namespace {

// `form` with each "%N" replaced by args[N - 1] in one pass, so that a piece
// that holds a "%" is never read as a place of its own; a form without a
// place is returned as it is.
QString Fill(const QString& form, std::initializer_list<QString> args) {
    const QList<QString> pieces(args);
    QString out;
    for (qsizetype i = 0; i < form.size(); ++i) {
        const QChar c = form.at(i);
        const int n = i + 1 < form.size() ? form.at(i + 1).digitValue() : -1;
        if (c == QLatin1Char('%') && n >= 1 && n <= pieces.size()) {
            out += pieces.at(n - 1);
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

QString Qualified(SqlDialect d, const char* table, const char* column) {
    return Id(d, table) + QLatin1Char('.') + Id(d, column);
}

} // namespace

// Identifiers keep their letter case: "Name" on the ANSI servers, [Name] on
// SQL Server, whatever QUOTED_IDENTIFIER says.
QString Id(SqlDialect d, const char* name) {
    const DialectTraits& t = Traits(d);
    return QString(QLatin1Char(t.quoteOpen)) + QLatin1String(name) + QLatin1Char(t.quoteClose);
}

QString QuotedName(SqlDialect d, const QString& name) {
    const DialectTraits& t = Traits(d);
    const QString close(QLatin1Char(t.quoteClose));
    return QLatin1Char(t.quoteOpen) + QString(name).replace(close, close + close) +
           QLatin1Char(t.quoteClose);
}

QString Ids(SqlDialect d, std::initializer_list<const char*> names) {
    QStringList out;
    for (const char* name : names)
        out << Id(d, name);
    return out.join(QStringLiteral(", "));
}

ColumnTypes TypesOf(SqlDialect d) {
    const DialectTraits& t = Traits(d);
    return {t.idType, t.textType, t.shortTextType, t.dateTimeType};
}

QString Text(SqlDialect d, TextKind kind) {
    const DialectTraits& t = Traits(d);
    return Fill(t.textParam, {kind == TextKind::Long ? t.textType : t.shortTextType});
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
    return Fill(Traits(d).dateParam, {Traits(d).dateTimeType, Short(d)});
}

QString ReadDate(SqlDialect d, const char* table, const char* column) {
    return Fill(Traits(d).readDate, {Qualified(d, table, column), Id(d, column)});
}

// A text column in a result. On SQL Server it is read as its UTF-16 bytes,
// which the reader decodes: FreeTDS hands Qt a text in the client's
// character set, and one whose UTF-8 form is longer than Qt's buffer comes
// back as NULL.
QString ReadText(SqlDialect d, const char* table, const char* column, TextKind kind) {
    const int bytes = 2 * (kind == TextKind::Long ? kLongTextChars : kShortTextChars);
    return Fill(Traits(d).readText,
                {Qualified(d, table, column), QString::number(bytes), Id(d, column)});
}

QString Columns(SqlDialect d, std::initializer_list<Column> columns) {
    QStringList out;
    for (const Column& c : columns) {
        if (c.kind == Column::Plain)
            out << Qualified(d, c.table, c.name);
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
    const QString& form = Traits(d).listedText;
    return form.isEmpty() ? Short(d) : form;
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
    if (Traits(d).listsAsJson) {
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
    if (Traits(d).valuesInSelect)
        return QStringLiteral("with v(%1) as (select * from (%2) t(%1))").arg(columnNames, list);
    return QStringLiteral("with v(%1) as (%2)").arg(columnNames, list);
}

} // namespace sql::part
