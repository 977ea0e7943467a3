#pragma once

// Option parsing shared by the server commands: "--name VALUE" or
// "--name=VALUE" for options with a value, "--name" for flags, "--" ends the
// options. Header-only because the tool's build compiles only cmd_*.cpp.

#include "commands.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <cstdio>

struct CliArgs {
    QMap<QString, QString> values; // option name without dashes -> value
    QStringList flags;
    QStringList positional;
    QList<QByteArray> positionalBytes; // the same, as the system gave them

    bool Has(const QString& name) const { return values.contains(name) || flags.contains(name); }
    QString Value(const QString& name) const { return values.value(name); }
};

// Fills `out` from `args`. On an unknown option, a missing value or an option
// given twice prints the reason for `command` to stderr and returns false.
inline bool ParseCliArgs(const char* command, const QStringList& args,
                         const QStringList& valueOptions, const QStringList& flagOptions,
                         CliArgs* out) {
    const auto fail = [&](const QString& why) {
        std::fprintf(stderr, "quillaby-cli %s: %s\n", command, why.toUtf8().constData());
        return false;
    };
    bool options = true;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        if (!options || !arg.startsWith(QLatin1String("--"))) {
            out->positional << arg;
            out->positionalBytes << CliArgumentBytes(i);
            continue;
        }
        if (arg == QLatin1String("--")) {
            options = false;
            continue;
        }
        QString name = arg.mid(2);
        QString value;
        const qsizetype eq = name.indexOf(QLatin1Char('='));
        const bool inlineValue = eq >= 0;
        if (inlineValue) {
            value = name.mid(eq + 1);
            name = name.left(eq);
        }
        if (out->Has(name))
            return fail(QStringLiteral("option --%1 is given twice").arg(name));
        if (flagOptions.contains(name) && !inlineValue) {
            out->flags << name;
        } else if (valueOptions.contains(name)) {
            if (!inlineValue) {
                if (i + 1 >= args.size())
                    return fail(QStringLiteral("option --%1 needs a value").arg(name));
                value = args.at(++i);
            }
            out->values.insert(name, value);
        } else {
            return fail(QStringLiteral("unknown option '%1'").arg(arg));
        }
    }
    return true;
}
