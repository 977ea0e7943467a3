// How the tool speaks as a command-line program: help and version for the
// tool and for each command on stdout with 0, usage errors on stderr with 2
// and nothing run.

#include "support/cli_runner.h"

#include <QRegularExpression>
#include <QTest>

// Each slot starts the tool afresh through RunCli and judges it only by exit code, stdout and
// stderr. The list of commands comes from the tool's own help, so the per-command checks follow
// whatever that help lists.
class TestCliCommands : public QObject {
    Q_OBJECT

private slots:
    void helpListsEveryCommand();
    void usageErrors_data();
    void usageErrors();
};

// The command names the tool's own help lists.
static QStringList ListedCommands(const QString& help) {
    QStringList names;
    // MultilineOption lets ^ match at the start of each line, not just of the whole text. The name
    // must stand between two spaces and two more, so a row beginning "  cache-dump  " yields
    // "cache-dump", while wrapped text indented deeper yields nothing.
    const QRegularExpression row(QStringLiteral("^  ([a-z-]+)  "),
                                 QRegularExpression::MultilineOption);
    for (auto it = row.globalMatch(help); it.hasNext();)
        names << it.next().captured(1);
    return names;
}

void TestCliCommands::helpListsEveryCommand() {
    const CliRun help = RunCli({QStringLiteral("--help")});
    QCOMPARE(help.exitCode, 0);
    QVERIFY(help.err.isEmpty());
    const QStringList commands = ListedCommands(help.Out());
    // With an empty list the loop below would pass without checking anything, so the count also
    // guards the pattern in ListedCommands. Adding or removing a command means changing this
    // number.
    QCOMPARE(commands.size(), 11);

    const CliRun version = RunCli({QStringLiteral("--version")});
    QCOMPARE(version.exitCode, 0);
    // Only the major version is fixed here; the whole output is kept and compared with what each
    // command prints for --version.
    QVERIFY2(version.Out().startsWith(QStringLiteral("quillaby-cli 2.")), version.out);

    for (const QString& command : commands) {
        const CliRun commandHelp = RunCli({command, QStringLiteral("--help")});
        QVERIFY2(commandHelp.exitCode == 0, qPrintable(command));
        QVERIFY2(commandHelp.Out().startsWith(QStringLiteral("usage: quillaby-cli ") + command),
                 commandHelp.out);
        QVERIFY(commandHelp.Out().contains(QStringLiteral("--version")));
        QVERIFY(commandHelp.err.isEmpty());
        // -h is the short form, and help wins over missing options.
        QCOMPARE(RunCli({command, QStringLiteral("-h")}).out, commandHelp.out);

        const CliRun commandVersion = RunCli({command, QStringLiteral("--version")});
        QCOMPARE(commandVersion.exitCode, 0);
        QCOMPARE(commandVersion.out, version.out);
    }
}

void TestCliCommands::usageErrors_data() {
    QTest::addColumn<QStringList>("args");
    // A part of the message is enough, as the check uses contains().
    QTest::addColumn<QString>("message"); // expected in stderr

    QTest::newRow("no command") << QStringList{} << "usage: quillaby-cli COMMAND";
    QTest::newRow("unknown command") << QStringList{"hsah"} << "unknown command 'hsah'";
    QTest::newRow("unknown long option")
        << QStringList{"check", "--conection", "x"} << "unknown option '--conection'";
    QTest::newRow("unknown short option")
        << QStringList{"hash", "-q", "f"} << "unknown option '-q'";
    // The two spellings, "--list a" and "--list=b", must count as the same option.
    QTest::newRow("option twice") << QStringList{"submit", "--list", "a", "--list=b"}
                                  << "option --list is given twice";
    QTest::newRow("flag twice") << QStringList{"hash", "--link", "--link", "f"}
                                << "option --link is given twice";
    // A value missing altogether brings the command's usage line, while "--cache=" in the next
    // row, present but empty, has a message of its own.
    QTest::newRow("value missing at the end")
        << QStringList{"download", "--cache"} << "usage: quillaby-cli download --cache PATH";
    QTest::newRow("empty value") << QStringList{"download", "--cache="}
                                 << "option --cache needs a value";
    QTest::newRow("required option missing") << QStringList{"submit"} << "option --list is needed";
    QTest::newRow("argument where none is taken")
        << QStringList{"init", "extra"} << "unexpected argument 'extra'";
    // The first argument is accepted, so the message must name the second.
    QTest::newRow("too many arguments")
        << QStringList{"cache-dump", "a.db", "b.db"} << "unexpected argument 'b.db'";
    QTest::newRow("flag with a value")
        << QStringList{"hash", "--link=yes", "f"} << "usage: quillaby-cli hash [--link] FILE...";
}

void TestCliCommands::usageErrors() {
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    const CliRun run = RunCli(args);
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.Err().contains(message), run.err);
    // Output meant for stdout must not appear even in part when the arguments are refused.
    QVERIFY2(run.out.isEmpty(), run.out);
}

QTEST_GUILESS_MAIN(TestCliCommands)
#include "test_cli_commands.moc"
