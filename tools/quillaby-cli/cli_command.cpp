/*
 * Turns the description of a command and the raw argument bytes into a call of that command's
 * `run` function. RunCliCommand feeds the described options to QCommandLineParser, answers help
 * and version, then checks repeats, needed options, empty values and the number of positional
 * arguments, in that order. What passes is handed over as a CliInvocation, which holds bytes and
 * decodes them from the locale's encoding when a command asks for text. Usage errors end with 2
 * and CliFail with 1; otherwise the status is what `run` returns.
 */
#include "cli_command.h"

#include "catalogue/build_version.h"
#include "platform/display_format.h"

#include <QCommandLineParser>
#include <cstdio>

namespace {

// Writes by length and not as a format string, so a percent sign in the text is printed as it is.
void Print(std::FILE* stream, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

// A needed option "items" with value name "N" gives "--items N"; an optional flag "link" gives
// "[--link]".
QString OptionSyntax(const CliOption& option) {
    QString text = QStringLiteral("--") + option.name;
    if (!option.valueName.isEmpty())
        text += QLatin1Char(' ') + option.valueName;
    return option.required ? text : QLatin1Char('[') + text + QLatin1Char(']');
}

// Arguments are handed to the parser one byte per character: option names are
// ASCII either way, and every value comes back byte for byte.
QString Latin1(const QByteArray& bytes) {
    // Byte 0xE9 becomes U+00E9 here, and toLatin1() in RunCliCommand turns it back into 0xE9.
    return QString::fromLatin1(bytes);
}

// The parser reports names without dashes: "x" is shown as "-x", "colour" as "--colour".
QString OptionText(const QString& name) {
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

QString HelpText(const CliCommand& command) {
    QString text =
        QStringLiteral("usage: %1\n\n%2\n\noptions:\n").arg(command.Usage(), command.summary);
    std::vector<std::pair<QString, QString>> rows;
    for (const CliOption& option : command.options) {
        QString syntax = QStringLiteral("--") + option.name;
        if (!option.valueName.isEmpty())
            syntax += QLatin1Char(' ') + option.valueName;
        rows.emplace_back(syntax, option.description);
    }
    rows.emplace_back(QStringLiteral("-h, --help"), QStringLiteral("show this help"));
    rows.emplace_back(QStringLiteral("--version"), QStringLiteral("show the version"));
    // The widest syntax sets the column: with "--connection-file FILE" (22 characters) each row is
    // padded to 24, so descriptions start after 26 characters, the indent included.
    qsizetype width = 0;
    for (const auto& row : rows)
        width = std::max(width, row.first.size());
    for (const auto& row : rows)
        text += QStringLiteral("  ") + row.first.leftJustified(width + 2) + row.second +
                QLatin1Char('\n');
    return text;
}

} // namespace

QString CliCommand::Usage() const {
    QStringList parts{QStringLiteral("quillaby-cli"), name};
    for (const CliOption& option : options)
        parts << OptionSyntax(option);
    if (!positionalSyntax.isEmpty())
        parts << positionalSyntax;
    return parts.join(QLatin1Char(' '));
}

// Keeps a reference to `command`, not a copy, so the description must outlive the invocation.
CliInvocation::CliInvocation(const CliCommand& command, QList<QByteArray> positional,
                             QList<QPair<QString, QByteArray>> values, QStringList flags)
    : command_(command), positional_(std::move(positional)), values_(std::move(values)),
      flags_(std::move(flags)) {}

bool CliInvocation::Has(const QString& option) const {
    if (flags_.contains(option))
        return true;
    for (const auto& value : values_) {
        if (value.first == option)
            return true;
    }
    return false;
}

// Gives a null string for an option that was not given, and for a flag, as flags are kept apart;
// Has() covers both lists.
QString CliInvocation::Value(const QString& option) const {
    for (const auto& value : values_) {
        if (value.first == option)
            return QString::fromLocal8Bit(value.second);
    }
    return {};
}

QStringList CliInvocation::Positional() const {
    QStringList texts;
    for (const QByteArray& bytes : positional_)
        texts << QString::fromLocal8Bit(bytes);
    return texts;
}

int CliInvocation::UsageError(const QString& why) const {
    // The three texts go in with one arg() call, so a "%2" inside `why`, which can quote what was
    // typed, is not taken for a placeholder.
    Print(stderr, QStringLiteral("quillaby-cli %1: %2\nusage: %3\nTry 'quillaby-cli %1 --help'.\n")
                      .arg(command_.name, why, command_.Usage()));
    return 2;
}

int RunCliCommand(const CliCommand& command, const QList<QByteArray>& arguments) {
    QCommandLineParser parser;
    for (const CliOption& option : command.options)
        parser.addOption(QCommandLineOption(option.name, option.description, option.valueName));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("show this help"));
    const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("show the version"));
    parser.addOption(help);
    parser.addOption(version);

    // The parser takes the first entry for the program's name and skips it; without this entry the
    // first real argument would be lost.
    QStringList texts{QStringLiteral("quillaby-cli")};
    for (const QByteArray& argument : arguments)
        texts << Latin1(argument);
    // An invocation without values, there for its UsageError while the real one cannot be built
    // yet.
    const CliInvocation none(command, {}, {}, {});
    // parse() reports failure to the caller, whereas process() would print its own message and end
    // the program.
    if (!parser.parse(texts)) {
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty())
            return none.UsageError(
                QStringLiteral("unknown option '%1'").arg(OptionText(unknown.first())));
        return none.UsageError(parser.errorText());
    }
    // Comes before the checks for needed options and arguments, so "demo --help" works without
    // --items. An unknown option next to --help is still an error, as parsing has failed by then.
    if (parser.isSet(help)) {
        Print(stdout, HelpText(command));
        return 0;
    }
    if (parser.isSet(version)) {
        Print(stdout, CliVersionLine() + QLatin1Char('\n'));
        return 0;
    }

    QList<QPair<QString, QByteArray>> values;
    QStringList flags;
    // optionNames() lists a name once per occurrence, which is how an option given twice shows up
    // below.
    const QStringList given = parser.optionNames();
    for (const CliOption& option : command.options) {
        if (given.count(option.name) > 1)
            return none.UsageError(QStringLiteral("option --%1 is given twice").arg(option.name));
        if (!parser.isSet(option.name)) {
            if (option.required)
                return none.UsageError(QStringLiteral("option --%1 is needed").arg(option.name));
            continue;
        }
        if (option.valueName.isEmpty()) {
            flags << option.name;
            continue;
        }
        // Catches "--items=", which the parser accepts with an empty value.
        const QByteArray value = parser.value(option.name).toLatin1();
        if (value.isEmpty())
            return none.UsageError(QStringLiteral("option --%1 needs a value").arg(option.name));
        values.append({option.name, value});
    }
    QList<QByteArray> positional;
    for (const QString& text : parser.positionalArguments())
        positional << text.toLatin1();
    if (positional.size() < command.minPositional)
        return none.UsageError(command.positionalSyntax.isEmpty()
                                   ? QStringLiteral("arguments are missing")
                                   : QStringLiteral("%1 is missing").arg(command.positionalSyntax));
    // The index `maxPositional` is that of the first argument too many: with a limit of 1 and
    // arguments "a b", at(1) is "b". A limit of -1 skips the check.
    if (command.maxPositional >= 0 && positional.size() > command.maxPositional)
        return none.UsageError(
            QStringLiteral("unexpected argument '%1'")
                .arg(QString::fromLocal8Bit(positional.at(command.maxPositional))));
    return command.run(CliInvocation(command, std::move(positional), std::move(values), flags));
}

// Messages and lines carry what servers, web servers and files say: their
// control characters are escaped, so that none reaches the terminal as an
// escape sequence or forges a line.
int CliFail(const QString& command, const QString& message) {
    Print(stderr, QStringLiteral("quillaby-cli %1: %2\n").arg(command, EscapedControls(message)));
    return 1;
}

QString CliVersionLine() {
    return QStringLiteral("quillaby-cli %1").arg(QLatin1String(QUILLABY_VERSION));
}

// The line break is added after the escaping, so it stays a real one while a break inside `line`
// does not.
void PrintOut(const QString& line) {
    Print(stdout, EscapedControls(line) + QLatin1Char('\n'));
}
