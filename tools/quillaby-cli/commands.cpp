/*
 * Builds the table of commands on the first call and hands out the same vector by reference from
 * then on.
 */
#include "commands.h"

const std::vector<CliCommand>& CliCommands() {
    static const std::vector<CliCommand> commands = {
        HashCommand(),         IdentifyCommand(), CheckCommand(),       DownloadCommand(),
        CacheDumpCommand(),    InitCommand(),     DemoCommand(),        PublishCommand(),
        PublishCacheCommand(), SubmitCommand(),   SubmissionsCommand(),
    };
    return commands;
}
