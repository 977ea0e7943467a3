#pragma once

#include <QByteArray>
#include <QStringList>
#include <functional>

// One maintainer command: receives the arguments after its name and returns
// the process exit code. Messages go to stdout/stderr directly.
struct CliCommand {
    const char* name;
    const char* usage;
    std::function<int(const QStringList& args)> run;
};

// The bytes the system gave for the command's argument at `index` (the same
// index as in `args`): file names need not be valid in the locale's encoding,
// and decoding them to text would lose what such a name holds.
QByteArray CliArgumentBytes(qsizetype index);

// Each cmd_*.cpp defines one registrar with a static CliRegistrar object.
void RegisterCliCommand(CliCommand command);

struct CliRegistrar {
    explicit CliRegistrar(CliCommand command) { RegisterCliCommand(std::move(command)); }
};
