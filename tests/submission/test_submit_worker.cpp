#include "catalogue/server/server_connection.h"
#include "submission/submit_handling.h"
#include "submission/submit_worker.h"
#include "support/report_recorder.h"
#include "support/test_server.h"

#include <QFile>
#include <QtTest>
#include <thread>

namespace {

const QString kKnownSha1 = "A9993E364706816ABA3E25717850C26C9CD0D89D";

QString Values(const QString& sha1, const QString& size) {
    return sha1 + ",352441C2,A448017AAF21D8525FC10AE87AA6729D," + size;
}

struct SubmitRun {
    QList<int> codes;
    QList<int> outcomes;
    QString failure;
};

SubmitRun RunSubmit(const QString& connection, SubmitList& list) {
    SubmitRun run;
    std::atomic<bool> active{true};
    std::atomic<int> outcome{-1};
    ReportRecorder recorder([&](const WorkerReport& r) {
        if (r.code == CodeProgress)
            run.outcomes << outcome.load();
        ApplySubmitReport(list, r.code);
    });
    SubmitParams p{connection, &list, recorder.Sink(), &active, &run.failure};
    std::thread worker([p, &outcome] { SubmitThread(p, &outcome); });
    recorder.WaitFor({CodeFinished, CodeFailed});
    worker.join();
    run.codes = recorder.Codes();
    if (active.load())
        run.codes << -1;
    return run;
}

QStringList SubmittedSha1s(const TestServer& server) {
    ServerConnection c(server.Connection());
    QSqlQuery q =
        c.Run("select \"SHA1\", \"Verify\", \"SubmitTime\" from \"SubmitFile\" order by \"SHA1\"");
    QStringList out;
    while (q.next()) {
        if (q.value(1).toString().size() != 40 || q.value(2).isNull())
            out << "incomplete row";
        out << q.value(0).toString();
    }
    return out;
}

} // namespace

class TestSubmitWorker : public QObject {
    Q_OBJECT
private slots:
    void submitsOnlyUnknownFiles_data();
    void submitsOnlyUnknownFiles();
    void emptyListFinishesAtOnce();
    void unreachableServerKeepsEveryLine();
    void windowGoneEndsTheRun();
};

void TestSubmitWorker::submitsOnlyUnknownFiles_data() {
    QTest::addColumn<QString>("backend");
    for (const QString& b : TestServer::Backends())
        QTest::newRow(qPrintable(b)) << b;
}

void TestSubmitWorker::submitsOnlyUnknownFiles() {
    QFETCH(QString, backend);
    TestServer server(backend);
    server.AddType(1, "T");
    server.AddName(1, 1, "N");
    server.AddItem({}); // kKnownSha1, size 1024
    const QString unknown = "1111111111111111111111111111111111111111";
    const QString before = "2222222222222222222222222222222222222222";
    server.Exec("insert into \"SubmitFile\" (\"SHA1\",\"ISOCRC\",\"FileID\",\"FileSize\","
                "\"Verify\",\"SubmitTime\") values (?,?,?,?,?,CURRENT_TIMESTAMP)",
                {before, "352441C2", "A448017AAF21D8525FC10AE87AA6729D", "5",
                 SubmitVerify(Values(before, "5"))});

    QTemporaryDir dir;
    SubmitList list(dir.filePath("Submit.list"));
    list.AddSubmitLine(Values(kKnownSha1, "1024"));
    list.AddSubmitLine(Values(before, "5"));
    list.AddSubmitLine(Values(unknown, "77"));
    // The same file with another size is not the known item.
    list.AddSubmitLine(Values(kKnownSha1, "1025"));

    const SubmitRun run = RunSubmit(server.Connection(), list);
    QCOMPARE(run.codes, (QList<int>{0, 50, 50, 50, 50, 100}));
    QCOMPARE(run.outcomes,
             (QList<int>{int(SubmitOutcome::KnownItem), int(SubmitOutcome::SubmittedBefore),
                         int(SubmitOutcome::Submitted), int(SubmitOutcome::Submitted)}));
    QCOMPARE(list.Count(), 0);
    QVERIFY(!QFile::exists(list.Path()));
    QCOMPARE(SubmittedSha1s(server), (QStringList{unknown, before, kKnownSha1}));

    // Submitting the same lines again inserts nothing more.
    list.AddSubmitLine(Values(unknown, "77"));
    const SubmitRun again = RunSubmit(server.Connection(), list);
    QCOMPARE(again.outcomes, (QList<int>{int(SubmitOutcome::SubmittedBefore)}));
    QCOMPARE(SubmittedSha1s(server).size(), 3);
}

void TestSubmitWorker::emptyListFinishesAtOnce() {
    QTemporaryDir dir;
    SubmitList list(dir.filePath("Submit.list"));
    QFile f(list.Path());
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    // No line: the server is never asked, so even a dead one finishes.
    const SubmitRun run = RunSubmit(UnreachableConnection(), list);
    QCOMPARE(run.codes, (QList<int>{0, 100}));
    QVERIFY(!QFile::exists(list.Path()));
}

void TestSubmitWorker::unreachableServerKeepsEveryLine() {
    QTemporaryDir dir;
    SubmitList list(dir.filePath("Submit.list"));
    list.AddSubmitLine(Values(kKnownSha1, "1"));
    list.AddSubmitLine(Values(kKnownSha1, "2"));
    QFile f(list.Path());
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    const SubmitRun run = RunSubmit(UnreachableConnection(), list);
    QCOMPARE(run.codes, (QList<int>{0, 1000}));
    QVERIFY(!run.failure.contains("NotShown42"));
    QCOMPARE(list.Count(), 2);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
}

// Once the window has gone nobody takes lines off the list: the worker must
// end instead of asking the server about the same line for ever.
void TestSubmitWorker::windowGoneEndsTheRun() {
    TestServer server("sqlite");
    QTemporaryDir dir;
    SubmitList list(dir.filePath("Submit.list"));
    list.AddSubmitLine(Values(kKnownSha1, "1"));
    list.AddSubmitLine(Values(kKnownSha1, "2"));
    std::atomic<bool> active{true};
    QString failure;
    ReportRecorder recorder;
    SubmitParams p{server.Connection(), &list, recorder.Sink(), &active, &failure};
    // Gone before the first line is handled, as when the window closes.
    recorder.Sink()->SetHandler([&](const WorkerReport& r) {
        if (r.code == CodeStarted)
            recorder.Sink()->DetachHandler();
    });
    std::atomic<bool> ended{false};
    std::thread worker([p, &ended] {
        SubmitThread(p, nullptr);
        ended = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(ended.load(), 10000);
    worker.join();
    QVERIFY(!active.load());
    QCOMPARE(list.Count(), 2);
    QCOMPARE(SubmittedSha1s(server).size(), 1); // the first line, once
}

QTEST_GUILESS_MAIN(TestSubmitWorker)
#include "test_submit_worker.moc"
