#pragma once

#include "catalogue/server/sql/dialects.h"
#include "catalogue/text_widths.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

// Every statement the client runs against the catalogue server, one function
// each, so that every one can be checked for each dialect without a server
// (the maintainers' own are in maintainer_statements.h).
// Outside values are always bound parameters ("?"), never part of the text.
//
// On SQL Server every text parameter is written through Text(): its UTF-16
// bytes travel as VARBINARY (see BoundValue) and the server converts them to
// NVARCHAR of the column's width. Bound as a character string, FreeTDS would
// convert it to the database's code page (failing on any character outside
// it) and a long one would arrive as ntext, which cannot be compared. Text
// columns are read back the same way, as VARBINARY of their UTF-16 bytes.
namespace sql {

// The text columns' widths: SQL Server's conversion would cut a longer text
// silently, so the client refuses it before it is sent (CheckTextWidth).
inline constexpr int kLongTextChars = text_width::kLongChars;
inline constexpr int kShortTextChars = text_width::kShortChars;

// Throws ServerError (ServerFailure::Refused) naming `what` when `text` is
// longer than `chars`.
void CheckTextWidth(const QString& text, int chars, const QString& what);

// What a value is bound as: on SQL Server a text becomes a lead byte and its
// UTF-16LE bytes, so that no value is 0 bytes long, and a null text a NULL
// number; every other value, and every value on the other dialects, is bound
// as it is.
QVariant BoundValue(SqlDialect dialect, const QVariant& value);

// A text as SQL Server's statements send and read it: its UTF-16LE bytes.
QByteArray Utf16Bytes(const QString& text);
QString TextFromUtf16Bytes(const QByteArray& bytes);

// The update check and the download.
QString SelectInfo(SqlDialect dialect);
QString SelectProductTypes(SqlDialect dialect);
QString SelectProductNames(SqlDialect dialect);
QString SelectItems(SqlDialect dialect);
QString SelectItemLanguages(SqlDialect dialect);

// The submission: SHA1, ISOCRC, FileID, FileSize (and Verify).
QString FindItem(SqlDialect dialect);
QString FindSubmission(SqlDialect dialect);
QString InsertSubmission(SqlDialect dialect);
// The same for many lines at once, bound with ListedValues. The look-ups
// return the number (0 to rows - 1) of each listed line found.
QString FindKnownItems(SqlDialect dialect, int rows);
QString FindSubmissions(SqlDialect dialect, int rows);
QString InsertSubmissions(SqlDialect dialect, int rows);
// The values of the listed lines, each row its texts in column order.
QVariantList ListedValues(SqlDialect dialect, const QList<QStringList>& rows);

// Run once after connecting: readers wait no longer than `milliseconds` for
// a lock another session holds. Empty where the dialect has no such setting.
QString SetLockTimeout(SqlDialect dialect, int milliseconds);
// For a connection that submits: its transactions read-write whatever the
// login's own default says (PostgreSQL lets any login make its sessions
// read-only by default, which would stop every submission); empty where
// there is no such default.
QString SetReadWrite(SqlDialect dialect);

// What a statement does, for messages: "Adding rows to SubmitFile",
// "Looking up the listed files in Item". A message never holds the statement
// itself, which can run to hundreds of rows of parameters.
QString StepOf(const QString& statement);

} // namespace sql
