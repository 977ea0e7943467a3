#pragma once

#include "catalogue/server/sql/statements.h"

#include <initializer_list>

// The pieces every statement is written with: quoted names, column types,
// text parameters and columns, listed rows.
namespace sql::part {

// A quoted name, or several separated by commas.
QString Id(SqlDialect d, const char* name);
QString Ids(SqlDialect d, std::initializer_list<const char*> names);
// A name that may hold any character, quoted: "a""b" or [a]]b].
QString QuotedName(SqlDialect d, const QString& name);

struct ColumnTypes {
    QString id;
    QString text;      // names and links
    QString shortText; // hashes, sizes, versions
    QString dateTime;
};
ColumnTypes TypesOf(SqlDialect d);

// A text parameter for a column of the given kind.
enum class TextKind { Long, Short };
QString Text(SqlDialect d, TextKind kind);
QString Long(SqlDialect d);
QString Short(SqlDialect d);

// A date-time parameter, bound as the text DateTimeValue writes.
QString DateParam(SqlDialect d);

// Columns of a result, each "table.column", a text read as SQL Server's
// texts are read (see ReadText) or a date-time read as text (see ReadDate).
struct Column {
    const char* table;
    const char* name;
    enum { Plain, LongText, ShortText, Date } kind;
};
QString ReadText(SqlDialect d, const char* table, const char* column, TextKind kind);
QString ReadDate(SqlDialect d, const char* table, const char* column);
QString Columns(SqlDialect d, std::initializer_list<Column> columns);

// "a"=? and "b"=? ... for short texts.
QString ShortTextsEqual(SqlDialect d, std::initializer_list<const char*> columns);

// `row` `rows` times, as the rows of an insert: "(...), (...), ...".
QString RowsOf(const QString& row, int rows);
// A text in a list of values.
QString ListedText(SqlDialect d);
// The listed rows as a table v(k, c0, c1, ...), k numbering the rows from 0.
QString ListedRows(SqlDialect d, int columns, int rows);

} // namespace sql::part
