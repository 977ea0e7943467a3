#include "cli_server.h"
#include "commands.h"

#include "catalogue/server/schema.h"

namespace {

int RunInit(const CliInvocation& args) {
    CliConnection connection;
    if (const int failed = ResolveConnection(args, &connection))
        return failed;
    try {
        ServerConnection server(connection.text, ServerConnection::Mode::CreateDatabase);
        const QStringList existing = ExistingCatalogueTables(server);
        if (!existing.isEmpty())
            return CliFail(
                QStringLiteral("init"),
                QStringLiteral("%1 already holds catalogue tables (%2); "
                               "nothing was changed")
                    .arg(connection.setting.Describe(), existing.join(QStringLiteral(", "))));
        // All or nothing, so that a failure leaves no half-made catalogue behind.
        ServerTransaction transaction(server);
        CreateCatalogueSchema(server);
        transaction.Commit();
    } catch (const std::exception& e) {
        return CliFail(QStringLiteral("init"), QString::fromUtf8(e.what()));
    }
    PrintOut(QStringLiteral("initialised %1").arg(connection.setting.Describe()));
    return 0;
}

} // namespace

CliCommand InitCommand() {
    return {QStringLiteral("init"),
            QStringLiteral("create the catalogue tables on the server"),
            {ConnectionOption(), ConnectionFileOption()},
            {},
            0,
            0,
            RunInit};
}
