// quillaby-cli download, run as a process: a failed download keeps the
// previous cache.

#include "cli_server_test_fixture.h"

class TestCliDownload : public CliServerTest {
    Q_OBJECT

private slots:
    void failedDownloadKeepsPreviousCache_data();
    void failedDownloadKeepsPreviousCache();
};

void TestCliDownload::failedDownloadKeepsPreviousCache_data() {
    QTest::addColumn<bool>("diskFull"); // else a table is gone from the server
    QTest::newRow("table gone") << false;
    // No room left on the disk: the failure carries the system's reason.
    QTest::newRow("disk full") << true;
}

void TestCliDownload::failedDownloadKeepsPreviousCache() {
    QFETCH(bool, diskFull);
    const TestServer server("sqlite");
    server.AddType(1, "Servers");
    server.AddName(1, 1, invented::kSkylaneServer);
    server.AddItem({});
    const QString cache = dir_.filePath(diskFull ? "full-disk.db" : "kept.db");
    const QStringList args = {"download", "--cache", cache, "--connection", server.Connection()};
    CLI_OK(Cli(args));
    const QByteArray before = ReadFile(cache);
    QVERIFY(!before.isEmpty());

    Run failed;
    if (diskFull) {
        server.AddItem({.id = 2, .fileName = "second.iso"});
        failed = Cli(args, /*noRoom=*/true);
        QVERIFY2(failed.err.contains("File too large"), qPrintable(failed.err));
        QVERIFY2(!failed.out.contains("cache written"), "reported success");
    } else {
        server.Exec("drop table \"ProductName\"");
        failed = Cli(args);
        QVERIFY2(failed.err.contains("previous cache") && failed.err.contains("ProductName"),
                 qPrintable(failed.err));
    }
    QCOMPARE(failed.exitCode, 1);
    QCOMPARE(ReadFile(cache), before);
}

QTEST_GUILESS_MAIN(TestCliDownload)
#include "test_cli_download.moc"
