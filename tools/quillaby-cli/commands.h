#pragma once

// The tool's commands, one per cmd_*.cpp, listed in commands.cpp in the
// order --help shows them.

#include "cli_command.h"

CliCommand CacheDumpCommand();
CliCommand CheckCommand();
CliCommand DemoCommand();
CliCommand DownloadCommand();
CliCommand HashCommand();
CliCommand IdentifyCommand();
CliCommand InitCommand();
CliCommand PublishCommand();
CliCommand PublishCacheCommand();
CliCommand SubmissionsCommand();
CliCommand SubmitCommand();

const std::vector<CliCommand>& CliCommands();
