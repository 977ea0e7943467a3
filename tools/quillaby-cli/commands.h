#pragma once

#include <QStringList>
#include <functional>

// One maintainer command: receives the arguments after its name and returns
// the process exit code. Messages go to stdout/stderr directly.
struct CliCommand {
    const char* name;
    const char* usage;
    std::function<int(const QStringList& args)> run;
};

// Each cmd_*.cpp defines one registrar with a static CliRegistrar object.
void RegisterCliCommand(CliCommand command);

struct CliRegistrar {
    explicit CliRegistrar(CliCommand command) { RegisterCliCommand(std::move(command)); }
};
