// quillaby-cli submit, run as a process against fresh databases on every
// backend this run can reach, and what it does with the list file.

#include "cli_server_test_fixture.h"

class TestCliSubmit : public CliServerTest {
    Q_OBJECT

private slots:
    void submitSendsOnlyUnknownFiles_data() { AddBackendRows(); }
    void submitSendsOnlyUnknownFiles();
    void readOnlyFolderKeepsTheListFile();
    void failedSubmitKeepsTheList();
    void linesAddedDuringASubmissionAreKept();
};

void TestCliSubmit::submitSendsOnlyUnknownFiles() {
    QFETCH(QString, backend);
    SKIP_UNLESS_AVAILABLE(backend);
    const TestServer server(backend);
    server.AddType(1, "Servers");
    server.AddName(1, 1, invented::kSkylaneServer);
    const TestServer::ItemRow known;
    server.AddItem(known);

    const auto line = [](const QString& values) { return SubmitVerify(values) + ',' + values; };
    const QString knownValues =
        QStringList{known.sha1, known.isoCrc, known.fileId, known.fileSize}.join(',');
    const QString unknownValues = QStringLiteral(
        "0123456789ABCDEF0123456789ABCDEF01234567,89ABCDEF,0123456789ABCDEF0123456789ABCDEF,77");
    const QString list = dir_.filePath(backend + "-Submit.list");
    WriteFile(list, (line(knownValues) + "\r\n" + line(unknownValues) + "\r\n").toLatin1());

    const Run submit = Cli({"submit", "--list", list, "--connection", server.Connection()});
    CLI_OK(submit);
    QVERIFY2(submit.out.contains(known.sha1 + " known item\n"), qPrintable(submit.out));
    QVERIFY2(submit.out.contains("0123456789ABCDEF0123456789ABCDEF01234567 submitted\n"),
             qPrintable(submit.out));
    QVERIFY(!QFile::exists(list));

    const QString row =
        QString(unknownValues).replace(',', ' ') + ' ' + SubmitVerify(unknownValues);
    Run rows = Cli({"submissions", "--connection", server.Connection()});
    CLI_OK(rows);
    QStringList lines = rows.out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].startsWith(row + ' '), qPrintable(lines[0]));

    // The same file again is known to the server already.
    WriteFile(list, (line(unknownValues) + "\r\n").toLatin1());
    const Run resubmit = Cli({"submit", "--list", list, "--connection", server.Connection()});
    CLI_OK(resubmit);
    QVERIFY2(resubmit.out.contains(" submitted before\n"), qPrintable(resubmit.out));
    rows = Cli({"submissions", "--connection", server.Connection()});
    QCOMPARE(rows.out.split('\n', Qt::SkipEmptyParts).size(), 1);
}

// A list in a folder that cannot be written: every line reaches the server,
// but the file cannot shrink nor go, and the tool says so instead of
// reporting it removed. The folder is a tmpfs mounted read-only, so that the
// test holds for root too; without the right to mount it is skipped.
void TestCliSubmit::readOnlyFolderKeepsTheListFile() {
    const QString folder = dir_.filePath("read-only");
    QVERIFY(QDir().mkpath(folder));
    if (QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=1m", "tmpfs", folder}) != 0)
        QSKIP("cannot mount a tmpfs here");
    const auto unmount = qScopeGuard([&] { QProcess::execute("umount", {folder}); });
    const TestServer server("sqlite");
    const QString values = QStringLiteral(
        "0123456789ABCDEF0123456789ABCDEF01234567,89ABCDEF,0123456789ABCDEF0123456789ABCDEF,78");
    const QByteArray content = (SubmitVerify(values) + ',' + values + "\r\n").toLatin1();
    const QString list = folder + "/Submit.list";
    WriteFile(list, content);
    QCOMPARE(QProcess::execute("mount", {"-o", "remount,ro", folder}), 0);

    const Run submit = Cli({"submit", "--list", list, "--connection", server.Connection()});
    QCOMPARE(submit.exitCode, 1);
    QVERIFY2(submit.err.contains("Read-only file system"), qPrintable(Describe(submit)));
    QVERIFY2(submit.out.contains("kept") && !submit.out.contains("removed"),
             qPrintable(Describe(submit)));
    QCOMPARE(ReadFile(list), content);
    const Run rows = Cli({"submissions", "--connection", server.Connection()});
    QVERIFY2(rows.out.contains("0123456789ABCDEF0123456789ABCDEF01234567"), qPrintable(rows.out));

    // A line that does not verify cannot be set aside there either: the tool
    // says so and why, and never that it was.
    const QByteArray unverified = "0000000000000000000000000000000000000000," + values.toLatin1();
    const QString other = folder + "/Other.list";
    QCOMPARE(QProcess::execute("mount", {"-o", "remount,rw", folder}), 0);
    WriteFile(other, unverified + "\r\n");
    QCOMPARE(QProcess::execute("mount", {"-o", "remount,ro", folder}), 0);
    const Run aside = Cli({"submit", "--list", other, "--connection", server.Connection()});
    QCOMPARE(aside.exitCode, 1);
    QVERIFY2(aside.out.contains("not set aside, still first in " + other.toUtf8()) &&
                 aside.out.contains("Read-only file system") &&
                 !aside.out.contains(" set aside in "),
             qPrintable(Describe(aside)));
    QCOMPARE(ReadFile(other), unverified + "\r\n");
}

void TestCliSubmit::failedSubmitKeepsTheList() {
    const TestServer server("sqlite");
    server.Exec("drop table \"SubmitFile\"");
    const QString values = QStringLiteral(
        "0123456789ABCDEF0123456789ABCDEF01234567,89ABCDEF,0123456789ABCDEF0123456789ABCDEF,77");
    const QByteArray content = (SubmitVerify(values) + ',' + values + "\r\n").toLatin1();
    const QString list = dir_.filePath("kept-Submit.list");
    WriteFile(list, content);

    const Run submit = Cli({"submit", "--list", list, "--connection", server.Connection()});
    QCOMPARE(submit.exitCode, 1);
    QVERIFY2(submit.err.contains("SubmitFile") && submit.err.contains("1 line left"),
             qPrintable(submit.err));
    QCOMPARE(ReadFile(list), content);
}

// Two programs on one Submit.list: identify, or the window, appends the
// files it did not find while submit works through the list and rewrites
// it. Every line either reaches the server or stays in the list, round after
// round.
void TestCliSubmit::linesAddedDuringASubmissionAreKept() {
    const TestServer server("sqlite");
    const QString cache = dir_.filePath("race.db");
    CLI_OK(Cli({"download", "--cache", cache, "--connection", server.Connection()}));
    const QString list = dir_.filePath("race-Submit.list");
    int files = 0, listed = 0;
    for (int round = 0; round < 4; ++round) {
        QByteArray content;
        for (int i = 0; i < 4000; ++i, ++listed) {
            const QString values = QStringLiteral("%1,89ABCDEF,0123456789ABCDEF0123456789ABCDEF,%2")
                                       .arg(listed, 40, 16, QChar('0'))
                                       .arg(1000 + listed)
                                       .toUpper();
            content += (SubmitVerify(values) + ',' + values + "\r\n").toLatin1();
        }
        WriteFile(list, content);
        QProcess submit;
        submit.setProcessEnvironment(CliEnvironment());
        submit.start(CliPath(), {"submit", "--list", list, "--connection", server.Connection()});
        QVERIFY(submit.waitForStarted());
        if (round % 2 == 0) {
            // Ten runs of identify, four new files each, while the submission goes on.
            for (int run = 0; run < 10; ++run) {
                QStringList paths;
                for (int f = 0; f < 4; ++f, ++files) {
                    paths << dir_.filePath(QStringLiteral("race-%1.bin").arg(files));
                    WriteFile(paths.last(), QByteArray::number(files) + " raced");
                }
                const Run identify =
                    Cli(QStringList{"identify", "--cache", cache, "--submit-list", list} + paths);
                QVERIFY2(identify.exitCode == 1, qPrintable(Describe(identify))); // not found
            }
        } else {
            // The window's way: the list read once, a line added as each file is hashed.
            SubmitList window(list);
            QVERIFY(window.LoadSubmitList());
            for (int f = 0; f < 40; ++f, ++files) {
                QString error;
                QVERIFY2(window.AddSubmitLine(
                             QStringLiteral("%1,0000ABCD,%2,%3")
                                 .arg(QString::number(files, 16).rightJustified(40, 'F').toUpper(),
                                      QString(32, 'E'))
                                 .arg(files),
                             &error),
                         qPrintable(error));
                QThread::msleep(5);
            }
        }
        QVERIFY(submit.waitForFinished(120000));
        QVERIFY2(submit.exitCode() == 0, submit.readAllStandardError().constData());
        // What the race left in the list goes now.
        if (QFile::exists(list))
            CLI_OK(Cli({"submit", "--list", list, "--connection", server.Connection()}));
        QVERIFY(!QFile::exists(list));
        ServerConnection c(server.Connection());
        QSqlQuery q = c.Run(QStringLiteral("select count(*) from \"SubmitFile\""));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), listed + files);
    }
}

QTEST_GUILESS_MAIN(TestCliSubmit)
#include "test_cli_submit.moc"
