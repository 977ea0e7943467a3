/*
 * Runs the update check on a worker thread against a test server and compares the report codes,
 * the filled-in Info and the failure text with what each server state should give. RunCheck does
 * the threading and returns everything in a CheckRun; the tests only prepare the server's Info
 * row, or a connection that cannot work, and inspect the result. Every check ends with one of
 * three closing codes, which is what RunCheck waits for.
 */
#include "catalogue/server/workers/update_check.h"
#include "support/report_recorder.h"
#include "support/test_server.h"

#include <QtTest>
#include <thread>

namespace {

struct CheckRun {
    QList<int> codes;
    Info info;
    QString failure;
};

CheckRun RunCheck(const QString& connection) {
    CheckRun run;
    run.info.SetUp(QDir::tempPath(), connection);
    std::atomic<bool> active{true};
    bool activeAtLastReport = false;
    // The flag must be clear when the last report is handled, so that the
    // window may start the next check from there.
    ReportRecorder recorder([&](const WorkerReport& r) {
        // Samples the flag at the moment a closing report is handled; reading it only after the
        // join would miss a worker that clears it too late.
        if (r.code == CodeFinished || r.code == CodeFailed || r.code == CodeCatalogueFormatChanged)
            activeAtLastReport = active.load();
    });
    UpdateCheckParams p{&run.info, recorder.Sink(), &active, &run.failure};
    std::thread worker([p] { UpdateCheckThread(p); });
    recorder.WaitFor({CodeFinished, CodeFailed, CodeCatalogueFormatChanged});
    worker.join();
    recorder.WaitFor({CodeFinished, CodeFailed, CodeCatalogueFormatChanged}, 0);
    run.codes = recorder.Codes();
    // A flag still set adds -1, which no expected list contains, so the comparison of codes in the
    // calling test fails without a check of its own.
    if (activeAtLastReport || active.load())
        run.codes << -1;
    return run;
}

} // namespace

class TestUpdateCheck : public QObject {
    Q_OBJECT
private slots:
    void outcomes_data();
    void outcomes();
    void unreachableServerFails();
};

void TestUpdateCheck::outcomes_data() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QVariant>("applicationVersion");
    QTest::addColumn<QVariant>("databaseVersion");
    QTest::addColumn<bool>("nullDate");
    QTest::addColumn<QList<int>>("codes");
    // A null QVariant that still has the type QString, so that it is bound as SQL NULL and not as
    // an empty text.
    const QVariant null(QMetaType::fromType<QString>());
    // The server's version against this client's: only a higher fourth number
    // is an update.
    Version client;
    client.Parse(QString::fromLatin1(Info::BuiltInApplicationVersion));
    const auto version = [](quint32 p1, quint32 p2, quint32 p3, quint32 p4) {
        Version v;
        v.Set(p1, p2, p3, p4);
        return QVariant(v.Text());
    };
    const QVariant current(client.Text());
    const QVariant newerBuild =
        version(client.Part1(), client.Part2(), client.Part3(), client.Part4() + 1);
    for (const QString& backend : TestServer::Backends()) {
        // Starts a row with the backend already streamed, so each row below supplies the remaining
        // four columns. The backend in the row name keeps names distinct, as the same rows are
        // added for every backend.
        auto row = [&](const char* name) -> QTestData& {
            return QTest::newRow(qPrintable(backend + ": " + name)) << backend;
        };
        row("current") << current << QVariant("1.0.0.12") << false << QList<int>{0, 100};
        row("newer build") << newerBuild << QVariant("1.0.0.12") << false
                           << QList<int>{0, 102, 100};
        row("higher first three numbers only")
            << version(client.Part1() + 1, 0, 0, client.Part4()) << QVariant("1.0.0.12") << false
            << QList<int>{0, 100};
        row("9.9.9, same build") << version(9, 9, 9, client.Part4()) << QVariant("1.0.0.12")
                                 << false << QList<int>{0, 100};
        // Needs a client whose fourth number is at least 1: the parameters of version() are
        // unsigned, so 0 - 1 would wrap round to 4294967295 and look like a newer build.
        row("older build") << version(client.Part1(), client.Part2(), client.Part3(),
                                      client.Part4() - 1)
                           << QVariant("1.0.0.12") << false << QList<int>{0, 100};
        row("other format") << current << QVariant("1.0.0.13") << false << QList<int>{0, 101};
        // The database version is compared as text, so 012 differs from 12. The application
        // version here is newer, yet 102 is not expected: a changed format ends the check before
        // an update is reported.
        row("same numbers, other text")
            << newerBuild << QVariant("1.0.0.012") << false << QList<int>{0, 101};
        row("unparsable version") << QVariant(client.Text().section(QLatin1Char('.'), 0, 2))
                                  << QVariant("1.0.0.12") << false << QList<int>{0, 1000};
        row("NULL version") << null << QVariant("1.0.0.12") << false << QList<int>{0, 1000};
        row("NULL date reads as 0")
            << current << QVariant("1.0.0.12") << true << QList<int>{0, 100};
    }
}

void TestUpdateCheck::outcomes() {
    QFETCH(QString, backend);
    QFETCH(QVariant, applicationVersion);
    QFETCH(QVariant, databaseVersion);
    QFETCH(bool, nullDate);
    QFETCH(QList<int>, codes);
    TestServer server(backend);
    // The link holds non-ASCII characters, a semicolon and equals signs, to show that it comes
    // back from each backend unchanged.
    server.Exec("update \"Info\" set \"ApplicationVersion\"=?, \"DatabaseVersion\"=?, "
                "\"HelpLink\"=?",
                {applicationVersion, databaseVersion, QString::fromUtf8("https://h/帮助?a=1;b=2")});
    if (nullDate)
        server.Exec("update \"Info\" set \"DatabaseUpdate\"=NULL");
    const CheckRun run = RunCheck(server.Connection());
    QCOMPARE(run.codes, codes);
    // Covers the newer build too, since its list 0, 102, 100 also ends in 100.
    if (codes.last() == 100) {
        QCOMPARE(run.info.ServerApplicationVersion.Text(), applicationVersion.toString());
        QCOMPARE(run.info.HelpLink, QString::fromUtf8("https://h/帮助?a=1;b=2"));
        if (nullDate)
            QCOMPARE(run.info.ServerDatabaseUpdate, 0.0);
        else
            QVERIFY(run.info.ServerDatabaseUpdate > 40000); // set by CURRENT_TIMESTAMP
    }
    if (codes.last() == 1000)
        QVERIFY(!run.failure.isEmpty());
}

void TestUpdateCheck::unreachableServerFails() {
    const CheckRun run = RunCheck(UnreachableConnection());
    QCOMPARE(run.codes, (QList<int>{0, 1000}));
    QVERIFY(!run.failure.contains("NotShown42"));
    // The string names a driver and a host but no database. This must end like any other failure,
    // with 0 and then 1000, and the text must mention what is lacking.
    const CheckRun malformed = RunCheck("driver=postgresql;host=h");
    QCOMPARE(malformed.codes, (QList<int>{0, 1000}));
    QVERIFY(malformed.failure.contains("database"));
}

QTEST_GUILESS_MAIN(TestUpdateCheck)
#include "test_update_check.moc"
