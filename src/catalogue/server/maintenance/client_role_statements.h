#pragma once

#include "catalogue/server/sql/statements.h"

// The statements that give the client a login of its own that may do its job
// and nothing else: read the catalogue (and the published file's row), look
// submissions up and add them. Only maintainers run them.
namespace sql {

// Role names are plain identifiers, letters, digits and '_', at most 63
// characters (PostgreSQL's limit), starting with a letter or '_'; anything
// else is refused before a statement is built, so a name can stand quoted in
// the text of statements that take no parameters.
bool IsPlainRoleName(const QString& name);

// PostgreSQL: "create role ... login password '<verifier>'" with the
// password's SCRAM verifier, made by the client library, so that the password
// itself never reaches the server or its log. Returns an empty text when the
// verifier holds anything but the characters a verifier has.
QString CreateClientRolePostgreSql(const QString& role, const QString& verifier);

// SQL Server: the login, its password the one bound text parameter (SQL
// Server takes no parameter in CREATE LOGIN, so the statement is built on the
// server with QUOTENAME), then the database user for it.
QString CreateClientLoginSqlServer(const QString& role);
QString CreateClientUserSqlServer(const QString& role);
// Azure SQL Database makes logins only in master: there the client gets a
// user contained in the catalogue's database, with the password bound the
// same way.
QString CreateContainedUserSqlServer(const QString& role);
// The server's engine edition: 5 is Azure SQL Database.
QString SelectEngineEdition();
inline constexpr int kAzureSqlDatabaseEdition = 5;

// The rights, on PostgreSQL in `database` and `schema` (where the catalogue's
// tables are), on SQL Server in the current database.
QStringList ClientRoleGrants(SqlDialect dialect, const QString& role,
                             const QString& database = QString(),
                             const QString& schema = QString());

} // namespace sql
