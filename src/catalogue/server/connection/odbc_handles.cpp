/*
 * Reads the diagnostic records of an ODBC statement and sets its time-out, through the raw handle
 * that Qt wraps in a QVariant. NativeCodes goes from the query through HandleOf to DiagnosticsOf,
 * and gives an empty list when there is no handle.
 */
#include "catalogue/server/connection/odbc_handles.h"

#include <QSqlQuery>
#include <QSqlResult>

#include <sql.h>
#include <sqlext.h>

namespace odbc_handle {

Diagnostics DiagnosticsOf(void* statement) {
    Diagnostics out;
    for (SQLSMALLINT record = 1;; ++record) {
        SQLCHAR state[SQL_SQLSTATE_SIZE + 1];
        SQLCHAR message[SQL_MAX_MESSAGE_LENGTH];
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        const SQLRETURN r = SQLGetDiagRec(SQL_HANDLE_STMT, statement, record, state, &native,
                                          message, SQLSMALLINT(sizeof message), &length);
        if (!SQL_SUCCEEDED(r))
            break;
        out.codes << int(native);
        // ODBC reports the full message's length even when the buffer cut it, so a 600-byte
        // message is read as 511.
        out.messages << QString::fromUtf8(reinterpret_cast<const char*>(message),
                                          qMin<qsizetype>(length, sizeof message - 1));
    }
    return out;
}

void* HandleOf(const QVariant& handle) {
    // The cast below holds only for this exact type; an empty QVariant stops here as well.
    if (handle.metaType() != QMetaType::fromType<SQLHANDLE>())
        return nullptr;
    return *static_cast<const SQLHANDLE*>(handle.data());
}

QList<int> NativeCodes(const QSqlQuery* query) {
    void* statement = HandleOf(query && query->result() ? query->result()->handle() : QVariant());
    return statement ? DiagnosticsOf(statement).codes : QList<int>();
}

void LimitStatement(void* statement, int seconds) {
    // ODBC takes an integer attribute in the pointer argument itself, not through an address.
    SQLSetStmtAttr(statement, SQL_ATTR_QUERY_TIMEOUT,
                   reinterpret_cast<SQLPOINTER>(SQLULEN(seconds)), 0);
}

} // namespace odbc_handle
