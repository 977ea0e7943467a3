// quillaby-cli check, after init and after the catalogue format changed, run
// as a process against fresh databases on every backend this run can reach.

#include "cli_server_test_fixture.h"

// Each test makes its own TestServer, so what one does to the catalogue cannot reach the other.
// dir_ is shared, which is why the files in it have different names.
class TestCliCheck : public CliServerTest {
    Q_OBJECT

private slots:
    void initOnceThenCheck_data() { AddBackendRows(); }
    void initOnceThenCheck();
    void formatChangeFailsCheckButDownloads();
};

void TestCliCheck::initOnceThenCheck() {
    QFETCH(QString, backend);
    SKIP_UNLESS_AVAILABLE(backend);
    // Without the schema, because init refuses a database that already holds catalogue tables.
    const TestServer server(backend, /*withSchema=*/false);
    CLI_OK(Cli({"init", "--connection", server.Connection()}));

    const Run again = Cli({"init", "--connection", server.Connection()});
    QCOMPARE(again.exitCode, 1);
    QVERIFY2(again.err.contains("already holds catalogue tables"), qPrintable(again.err));

    const Run check = Cli({"check", "--connection", server.Connection()});
    CLI_OK(check);
    // The newline before the number ties it to the start of a line, so a 100 inside other text
    // does not count.
    QVERIFY2(check.out.contains("\n100 "), qPrintable(check.out));
    QVERIFY2(check.out.contains(QRegularExpression(
                 "DatabaseVersion +1\\.0\\.0\\.12\nDatabaseUpdate +\\d{4}-\\d\\d-\\d\\d "
                 "\\d\\d:\\d\\d:\\d\\d\n")),
             qPrintable(check.out));

    if (backend == QLatin1String("sqlite")) {
        // A missing SQLite file is created.
        const QString path = dir_.filePath("new-server.db");
        CLI_OK(Cli({"init", "--connection", "driver=sqlite;database=" + path}));
        QVERIFY(QFile::exists(path));
    }
}

// A newer DatabaseVersion makes check exit with 1 and name the version on standard output, while
// download still succeeds, warns on standard error and writes the cache.
void TestCliCheck::formatChangeFailsCheckButDownloads() {
    const TestServer server("sqlite");
    server.Exec("update \"Info\" set \"DatabaseVersion\"=?", {"1.0.0.13"});
    const Run check = Cli({"check", "--connection", server.Connection()});
    QCOMPARE(check.exitCode, 1);
    QVERIFY2(check.out.contains("\n101 ") && check.out.contains("1.0.0.13"), qPrintable(check.out));

    const QString cache = dir_.filePath("format.db");
    const Run download = Cli({"download", "--cache", cache, "--connection", server.Connection()});
    CLI_OK(download);
    QVERIFY2(download.err.contains("warning"), qPrintable(download.err));
    QVERIFY(QFile::exists(cache));
}

QTEST_GUILESS_MAIN(TestCliCheck)
#include "test_cli_check.moc"
