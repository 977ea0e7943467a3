/*
 * Creates the catalogue tables on a server and, when asked, a login for the clients. RunInit
 * resolves the connection and has TakeClientRole check the role's name and password before it
 * opens the server. The tables are then made in one transaction, and the role is made inside it or
 * after it, as the dialect requires. CreateClientRole chooses how the login is made and then runs
 * the grants. The steps that talk to the server throw on failure, and RunInit turns the exception
 * into a message and an exit status.
 */
#include "cli_server.h"
#include "commands.h"
#include "secret_input.h"

#include "catalogue/server/connection/server_kinds.h"
#include "catalogue/server/maintenance/client_role_statements.h"
#include "catalogue/server/maintenance/schema.h"
#include "catalogue/server/sql/published_statements.h"

namespace {

// Shared by the command's entry and its failure messages, so both show the same name.
const QString kCommand = QStringLiteral("init");

// The client role's name and password, checked before the server is asked
// anything. Returns 0 or the usage error's status.
int TakeClientRole(const CliInvocation& args, const CliConnection& connection, QString* role,
                   QString* password) {
    *role = args.Value(QStringLiteral("client-role"));
    const ServerKind& kind = KindOf(connection.setting.backend);
    // Both are needed: logins to give rights to, and a dialect, which is dereferenced below for
    // the password limit.
    if (!kind.clientLogins || !kind.dialect)
        return CliFail(kCommand, QStringLiteral("--client-role needs a driver=postgresql or "
                                                "driver=sqlserver setting: %1 has no logins of "
                                                "its own to give rights to")
                                     .arg(connection.setting.Describe()));
    // The name becomes part of the statements' text, unlike SQL Server's password, which is passed
    // beside them as a value, so only plain names are let through.
    if (!sql::IsPlainRoleName(*role))
        return args.UsageError(QStringLiteral("the client role's name must be letters, digits "
                                              "and '_', at most 63, not starting with a digit"));
    // An empty line counts as no password, so a login is never asked for with an empty one.
    if (!ReadSecretLine(QStringLiteral("Password for the client role %1: ").arg(*role), password) ||
        password->isEmpty())
        return args.UsageError(
            QStringLiteral("the client role's password is read from standard input: none came"));
    // A limit of 0 means the dialect sets none. The length is counted in UTF-16 units, as QString
    // counts, and a password of exactly the limit passes.
    const int maxChars = Traits(*kind.dialect).maxPasswordChars;
    if (maxChars > 0 && password->size() > maxChars)
        return args.UsageError(
            QStringLiteral("SQL Server takes passwords of at most %1 characters").arg(maxChars));
    return 0;
}

// Runs for a catalogue that was already there too, so adding a role also supplies this table where
// it is missing.
void CreatePublishedTableIfMissing(ServerConnection& server) {
    if (!HasTable(server, QLatin1String(sql::kPublishedTable)))
        server.Run(sql::CreatePublishedTable(server.Dialect()));
}

// The first value of the answer as text. No row and a NULL value both come back as an empty
// string, so a caller cannot tell them apart.
QString FirstText(ServerConnection& server, const QString& statement) {
    const std::optional<QVariant> value = server.FirstValue(statement);
    return value ? value->toString() : QString();
}

// PostgreSQL: the role, with the verifier of its password made here.
void CreateRoleWithVerifier(ServerConnection& server, const QString& role,
                            const QString& password) {
    // The statement carries the verifier, not the password itself.
    const QString create =
        sql::CreateClientRolePostgreSql(role, server.PasswordVerifier(role, password));
    // An empty statement means the verifier was not accepted, so the run stops here and sends
    // nothing for the role.
    if (create.isEmpty())
        throw ServerError("The client library made a password verifier of a form this tool "
                          "does not know");
    server.Run(create);
}

// SQL Server: a login and its database user, or on Azure SQL Database a user
// contained in the database.
void CreateLoginAndUser(ServerConnection& server, const QString& role, const QString& password) {
    // The edition comes back as text; an answer that is missing or not a number converts to 0.
    if (FirstText(server, sql::SelectEngineEdition()).toInt() == sql::kAzureSqlDatabaseEdition) {
        server.Run(sql::CreateContainedUserSqlServer(role), {password});
        return;
    }
    // The login has to come first, because the database user is made for it. Only the login takes
    // the password.
    server.Run(sql::CreateClientLoginSqlServer(role), {password});
    server.Run(sql::CreateClientUserSqlServer(role));
}

// The login and its rights: read the catalogue, look submissions up, add them.
void CreateClientRole(ServerConnection& server, const QString& role, const QString& password) {
    // The way is chosen by the dialect of the open connection, while TakeClientRole went by the
    // setting, so the case without logins is refused here as well.
    const SqlDialect d = server.Dialect();
    // Filled only for the role with a verifier. For a login and user they stay empty, and the
    // grants are built from the dialect and the role's name.
    QString database, schema;
    switch (Traits(d).clientLogins) {
    case DialectTraits::ClientLogins::None:
        throw ServerError("This server has no logins of its own to give rights to");
    case DialectTraits::ClientLogins::RoleWithVerifier:
        CreateRoleWithVerifier(server, role, password);
        database = FirstText(server, QStringLiteral("select current_database()"));
        schema = FirstText(server, QStringLiteral("select current_schema()"));
        break;
    case DialectTraits::ClientLogins::LoginAndUser:
        CreateLoginAndUser(server, role, password);
        break;
    }
    // The grants name the role, so they can run only once it exists. Each is a statement of its
    // own, and one that throws stops those after it.
    for (const QString& grant : sql::ClientRoleGrants(d, role, database, schema))
        server.Run(grant);
}

int RunInit(const CliInvocation& args) {
    CliConnection connection;
    // 0 means go on; another value is already the exit status.
    if (const int failed = ResolveConnection(args, &connection))
        return failed;
    const bool withRole = args.Has(QStringLiteral("client-role"));
    QString role, password;
    if (withRole) {
        if (const int failed = TakeClientRole(args, connection, &role, &password))
            return failed;
    }
    try {
        ServerConnection server(connection.text, ServerConnection::Mode::CreateDatabase);
        const QStringList existing = ExistingCatalogueTables(server);
        // A role may be added to a catalogue that is there already, whole.
        if (!existing.isEmpty() && (!withRole || existing.size() != kCatalogueTables))
            return CliFail(kCommand, QStringLiteral("%1 already holds catalogue tables (%2); "
                                                    "nothing was changed")
                                         .arg(connection.setting.Describe(),
                                              existing.join(QStringLiteral(", "))));
        // All or nothing, so that a failure leaves no half-made catalogue
        // behind. SQL Server's logins belong to the server, not the
        // database, and are made apart.
        const bool roleApart = Traits(server.Dialect()).loginsOutsideTransaction;
        {
            // The inner block ends the transaction before a role that must be made apart is
            // created on the same connection.
            ServerTransaction transaction(server);
            // With --client-role on a whole catalogue this is skipped, and only the published
            // table, if missing, and the role are added.
            if (existing.isEmpty())
                CreateCatalogueSchema(server);
            CreatePublishedTableIfMissing(server);
            if (withRole && !roleApart)
                CreateClientRole(server, role, password);
            transaction.Commit();
        }
        // The tables are committed by now, so a failure here leaves them in place. A later run
        // with --client-role finds the catalogue whole and is let past the check above.
        if (withRole && roleApart)
            CreateClientRole(server, role, password);
    } catch (const std::exception& e) {
        return CliFail(kCommand, QString::fromUtf8(e.what()));
    }
    if (withRole)
        PrintOut(QStringLiteral("client role %1 created on %2: it may read the catalogue and "
                                "add submissions, nothing else")
                     .arg(role, connection.setting.Describe()));
    else
        PrintOut(QStringLiteral("initialised %1").arg(connection.setting.Describe()));
    return 0;
}

} // namespace

// The two zeros are the least and greatest number of positional arguments: the command takes none.
CliCommand InitCommand() {
    return {kCommand,
            QStringLiteral("create the catalogue tables on the server, and a login for the "
                           "clients"),
            {{QStringLiteral("client-role"), QStringLiteral("NAME"),
              QStringLiteral("also create a login (PostgreSQL, SQL Server) that may only read "
                             "the catalogue and add submissions; its password is read from "
                             "standard input")},
             ConnectionOption(),
             ConnectionFileOption()},
            {},
            0,
            0,
            RunInit};
}
