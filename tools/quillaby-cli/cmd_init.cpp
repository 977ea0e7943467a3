#include "cli_server.h"
#include "commands.h"

#include "catalogue/server/schema.h"

namespace {

constexpr char kUsage[] = "init [--connection TEXT]";

int RunInit(const QStringList& argv) {
    CliArgs args;
    if (!ParseCliArgs("init", argv, {QStringLiteral("connection")}, {}, &args))
        return CliUsage(kUsage);
    if (!args.positional.isEmpty())
        return CliUsage(kUsage);
    CliConnection connection;
    if (!ResolveConnection("init", args, &connection))
        return 1;
    try {
        ServerConnection server(connection.text, ServerConnection::Mode::CreateDatabase);
        const QStringList existing = ExistingCatalogueTables(server);
        if (!existing.isEmpty())
            return CliFail("init", QStringLiteral("%1 already holds catalogue tables (%2); "
                                                  "nothing was changed")
                                       .arg(connection.setting.Describe(),
                                            existing.join(QStringLiteral(", "))));
        // All or nothing, so that a failure leaves no half-made catalogue behind.
        ServerTransaction transaction(server);
        CreateCatalogueSchema(server);
        transaction.Commit();
    } catch (const std::exception& e) {
        return CliFail("init", QString::fromUtf8(e.what()));
    }
    PrintOut(QStringLiteral("initialised %1").arg(connection.setting.Describe()));
    return 0;
}

const CliRegistrar registrar{
    {"init", "init [--connection TEXT]   create the catalogue tables on the server", RunInit}};

} // namespace
