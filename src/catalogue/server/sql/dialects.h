#pragma once

#include <QString>

// The SQL a catalogue server speaks, where the statements differ: how names
// are quoted, the column types, and how a text reaches the server.
enum class SqlDialect { Sqlite, PostgreSql, SqlServer };

// Everything the statements do differently for one dialect, as data: one row
// of the table in dialects.cpp each. A new dialect is a new row; the statement
// functions read these fields and never ask which dialect they write for.
// Forms hold "%1", "%2"... where the statement puts its pieces.
struct DialectTraits {
    SqlDialect dialect;

    // Names are quoted between these; inside a name the closing one doubles.
    char quoteOpen;
    char quoteClose;

    // Column types: ids, long texts (names, links), short texts (hashes,
    // sizes, versions) and date-times.
    QString idType;
    QString textType;
    QString shortTextType;
    QString dateTimeType;

    // Texts travel as a lead byte and their UTF-16LE bytes (see
    // sql::BoundValue), converted by `textParam` (%1: the column's type) and
    // read back by `readText` (%1: the column, %2: its bytes, %3: its name).
    // Else a text is a plain "?" and a plain column.
    bool textsAsUtf16;
    QString textParam;
    QString readText;

    // A date-time parameter, bound as fixed-form text (%1: the type, %2: a
    // short text parameter), and a date-time column read as text (%1: the
    // qualified column, %2: its name).
    QString dateParam;
    QString readDate;

    // A text in a list of values, where the type cannot be told; empty for a
    // short text parameter.
    QString listedText;
    // Listed rows go as one JSON array bound to one parameter (the statement
    // reads them with json_each), else as a list of values; `valuesInSelect`
    // wraps such a list, for servers that take none bare in a common table
    // expression.
    bool listsAsJson;
    bool valuesInSelect;

    // Reached through ODBC, a select is read through a cursor a piece at a
    // time (psqlODBC would take the whole result into memory first).
    bool cursorThroughOdbc;

    // Run once after connecting (%1: milliseconds), and by a connection that
    // submits; empty where the dialect has no such setting.
    QString lockTimeout;
    QString readWrite;

    // Client logins: how one is made, whether its rights name the database
    // and schema too, and where a grant names the columns. Logins that belong
    // to the server rather than the database are made outside the
    // catalogue's transaction. `maxPasswordChars` 0: no limit of our own.
    enum class ClientLogins { None, RoleWithVerifier, LoginAndUser };
    ClientLogins clientLogins;
    bool grantsDatabaseAndSchema;
    bool grantColumnsAfterRight; // "grant select (a, b) on t", else "on t (a, b)"
    bool loginsOutsideTransaction;
    int maxPasswordChars;

    // The most bound parameters one statement may carry.
    int maxParameters;
};

// The row of `dialect`.
const DialectTraits& Traits(SqlDialect dialect);
