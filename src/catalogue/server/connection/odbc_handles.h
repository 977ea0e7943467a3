#pragma once

#include <QList>
#include <QStringList>
#include <QVariant>

class QSqlQuery;

// What the connection reads and sets on ODBC's own handles, which Qt gives
// as QVariants.
namespace odbc_handle {

// The diagnostic records a statement handle holds: each one's native error
// code and message. Qt keeps only the last record's code, and SQL Server
// follows the error that tells what failed (a duplicate key, a NULL) with
// 3621 "The statement has been terminated", which the driver gives last.
struct Diagnostics {
    QList<int> codes;
    QStringList messages;
};
Diagnostics DiagnosticsOf(void* statement);

// The native codes of a failed query's records, where Qt gives its handle.
QList<int> NativeCodes(const QSqlQuery* query);

// Sets the query time-out, in seconds, on a statement handle.
void LimitStatement(void* statement, int seconds);

// The ODBC handle a QVariant from Qt holds, or null when it holds none.
void* HandleOf(const QVariant& handle);

} // namespace odbc_handle
