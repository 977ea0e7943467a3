/*
 * Builds the SQL texts that make the client's login and give it its rights; nothing is run here.
 * Each builder that takes a role name puts it through IsPlainRoleName first and returns an empty
 * text or list when it is refused, so a caller has to test for empty before running the result.
 * The role, or the login and then its user, must exist before the grants that name it are run.
 */
#include "catalogue/server/maintenance/client_role_statements.h"

#include "catalogue/server/sql/published_statements.h"
#include "catalogue/server/sql/statement_parts.h"

#include <QRegularExpression>

namespace sql {

using namespace part;

bool IsPlainRoleName(const QString& name) {
    // One first character and up to 62 more make the 63 a name may have.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,62}$"));
    return plain.match(name).hasMatch();
}

QString CreateClientRolePostgreSql(const QString& role, const QString& verifier) {
    // SCRAM-SHA-256$<iterations>:<salt>$<StoredKey>:<ServerKey>, in base64.
    static const QRegularExpression scram(QStringLiteral(
        "^SCRAM-SHA-256\\$[0-9]+:[A-Za-z0-9+/=]+\\$[A-Za-z0-9+/=]+:[A-Za-z0-9+/=]+$"));
    // The verifier goes between quotes as it is, so it is matched first: no character the pattern
    // takes is a quote that could end the literal.
    if (!IsPlainRoleName(role) || !scram.match(verifier).hasMatch())
        return QString();
    return QStringLiteral("create role %1 login password '%2'")
        .arg(QuotedName(SqlDialect::PostgreSql, role), verifier);
}

namespace {

// "create login|user NAME with password = '...'", built on the server: the
// name is plain, so it stands in the text; the password only ever travels as
// the parameter, quoted by the server.
QString CreateWithPasswordSqlServer(const char* what, const QString& role) {
    const SqlDialect d = SqlDialect::SqlServer;
    if (!IsPlainRoleName(role))
        return QString();
    // QUOTENAME with N'''' wraps the bound password in single quotes and doubles those inside it:
    // ab'c becomes 'ab''c' in the statement that exec runs.
    return QStringLiteral("declare @statement nvarchar(max) = N'create %1 %2 with password = ' "
                          "+ QUOTENAME(%3, N''''); exec (@statement)")
        .arg(QLatin1String(what), QuotedName(d, role), Long(d));
}

} // namespace

QString CreateClientLoginSqlServer(const QString& role) {
    return CreateWithPasswordSqlServer("login", role);
}

QString CreateContainedUserSqlServer(const QString& role) {
    return CreateWithPasswordSqlServer("user", role);
}

QString SelectEngineEdition() {
    // SERVERPROPERTY returns a sql_variant; the cast gives the caller a plain int.
    return QStringLiteral("select cast(SERVERPROPERTY('EngineEdition') as int)");
}

QString CreateClientUserSqlServer(const QString& role) {
    const SqlDialect d = SqlDialect::SqlServer;
    if (!IsPlainRoleName(role))
        return QString();
    // arg fills both places of %1, so the user and its login share one name.
    return QStringLiteral("create user %1 for login %1").arg(QuotedName(d, role));
}

QStringList ClientRoleGrants(SqlDialect d, const QString& role, const QString& database,
                             const QString& schema) {
    const DialectTraits& traits = Traits(d);
    if (!IsPlainRoleName(role) || traits.clientLogins == DialectTraits::ClientLogins::None)
        return {};
    const QString to = QuotedName(d, role);
    QStringList grants;
    if (traits.grantsDatabaseAndSchema) {
        grants
            << QStringLiteral("grant connect on database %1 to %2").arg(QuotedName(d, database), to)
            << QStringLiteral("grant usage on schema %1 to %2").arg(QuotedName(d, schema), to);
    }
    // The catalogue and the published file's row, to read whole; of the
    // submissions only what the duplicate look-up compares, and adding rows.
    for (const char* table : {"Info", "ProductType", "ProductName", "Item", kPublishedTable})
        grants << QStringLiteral("grant select on %1 to %2").arg(Id(d, table), to);
    const QString compared = Ids(d, {"SHA1", "ISOCRC", "FileID", "FileSize", "Verify"});
    const QString submitFile = Id(d, "SubmitFile");
    if (traits.grantColumnsAfterRight) {
        // Here the columns follow the right, and adding rows is limited by column too: SubmitTime
        // may be written but not read.
        grants << QStringLiteral("grant select (%1) on %2 to %3").arg(compared, submitFile, to)
               << QStringLiteral("grant insert (%1, %2) on %3 to %4")
                      .arg(compared, Id(d, "SubmitTime"), submitFile, to);
    } else {
        // Here the columns follow the table, and the insert right covers the whole table, as SQL
        // Server has none by column.
        grants << QStringLiteral("grant select on %1 (%2) to %3").arg(submitFile, compared, to)
               << QStringLiteral("grant insert on %1 to %2").arg(submitFile, to);
    }
    return grants;
}

} // namespace sql
