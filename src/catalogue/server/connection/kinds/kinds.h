#pragma once

#include "catalogue/server/connection/connection_setting.h"
#include "catalogue/server/connection/setting_fields.h"

#include <QSqlDatabase>

class QSqlError;
class QSqlQuery;
struct pg_conn;

// Each kind of server's own functions, for its row in server_kinds.cpp; see
// ServerKind for what each does.
namespace kind {

namespace sqlite {
QString ReadSetting(ConnectionSetting& s, setting_fields::Fields& fields, const QString& baseDir);
QString Configure(QSqlDatabase& db, const ConnectionSetting& s, bool readsOnly);
ServerFailure FailureOf(const QSqlError& e, const QSqlQuery* query);
QString Describe(const ConnectionSetting& s);
QString Summary(const ConnectionSetting& s);
} // namespace sqlite

namespace postgresql {
QString ReadSetting(ConnectionSetting& s, setting_fields::Fields& fields, const QString& baseDir);
QString Configure(QSqlDatabase& db, const ConnectionSetting& s, bool readsOnly);
int Socket(const QSqlDatabase& db);
ServerFailure FailureOf(const QSqlError& e, const QSqlQuery* query);
QString Describe(const ConnectionSetting& s);
QString Summary(const ConnectionSetting& s);
// The libpq connection behind an open PostgreSQL connection, or null.
pg_conn* Handle(const QSqlDatabase& db);
} // namespace postgresql

namespace sqlserver {
QString ReadSetting(ConnectionSetting& s, setting_fields::Fields& fields, const QString& baseDir);
QString Configure(QSqlDatabase& db, const ConnectionSetting& s, bool readsOnly);
ServerFailure FailureOf(const QSqlError& e, const QSqlQuery* query);
QString Describe(const ConnectionSetting& s);
QString Summary(const ConnectionSetting& s);
} // namespace sqlserver

namespace odbc {
QString ReadSetting(ConnectionSetting& s, setting_fields::Fields& fields, const QString& baseDir);
QString Configure(QSqlDatabase& db, const ConnectionSetting& s, bool readsOnly);
QString Describe(const ConnectionSetting& s);
QString Summary(const ConnectionSetting& s);
} // namespace odbc

} // namespace kind
