/*
 * Downloads the server's catalogue into the cache file named by --cache. It resolves the
 * connection, sets up an Info with it and leaves the check, the download and the exit status to
 * CheckAndDownload.
 */
#include "catalogue_fetch.h"
#include "cli_server.h"
#include "commands.h"

#include "platform/program_folder.h"

#include <QFileInfo>

namespace {

int RunDownload(const CliInvocation& args) {
    CliConnection connection;
    if (const int failed = ResolveConnection(args, &connection))
        return failed;
    Info info;
    info.SetUp(ProgramFolder(), connection.text);
    // Assigned after SetUp, so the typed path stands whatever SetUp put there. A relative path is
    // taken from the current folder.
    info.LocalCachePath = QFileInfo(args.Value(QStringLiteral("cache"))).absoluteFilePath();
    return CheckAndDownload(QStringLiteral("download"), info, true);
}

} // namespace

CliCommand DownloadCommand() {
    return {QStringLiteral("download"),
            QStringLiteral("write the server's catalogue to a cache file (its published file "
                           "where there is one)"),
            {{QStringLiteral("cache"), QStringLiteral("PATH"),
              QStringLiteral("the cache file to write (replaced whole, or left as it was)"), true},
             ConnectionOption(),
             ConnectionFileOption()},
            {},
            0,
            0,
            RunDownload};
}
