#include "catalogue/server/connection/server_connection.h"
#include "submission/submit_handling.h"
#include "submission/submit_worker.h"
#include "support/report_recorder.h"
#include "support/test_server.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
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

// One submission worker over `list`, its reports handled on the test's thread
// as the window handles them.
class SubmitRunner {
public:
    SubmitRunner(const QString& connection, SubmitList& list)
        : list_(list), recorder_([this](const WorkerReport& r) {
              if (r.code == CodeProgress)
                  run_.outcomes << int(outcomes_.Take().value_or(SubmitOutcome(-1)));
              ApplySubmitReport(list_, r.code, r.detail);
          }) {
        SubmitParams p{connection, &list_, recorder_.Sink(), &active_, &run_.failure};
        worker_ = std::thread([p, this] { SubmitThread(p, &outcomes_); });
    }
    SubmitRun Finish() {
        recorder_.WaitFor({CodeFinished, CodeFailed}, 120000);
        worker_.join();
        run_.codes = recorder_.Codes();
        if (active_.load())
            run_.codes << -1;
        return run_;
    }

private:
    SubmitList& list_;
    SubmitRun run_;
    std::atomic<bool> active_{true};
    SubmitOutcomes outcomes_;
    ReportRecorder recorder_;
    std::thread worker_;
};

SubmitRun RunSubmit(const QString& connection, SubmitList& list) {
    return SubmitRunner(connection, list).Finish();
}

QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray LineOf(const QString& values) {
    return (SubmitVerify(values) + ',' + values).toLatin1();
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
    void batchesKeepTheListsOrder_data();
    void batchesKeepTheListsOrder();
    void failureMidRunKeepsTheRest();
    void oneLineNeverBlocksTheOthers_data();
    void oneLineNeverBlocksTheOthers();
    void twoClientsNeverDoubleARow();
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
    // The batch went in before the window could take its lines, once each;
    // a later run finds them submitted before and adds nothing.
    QCOMPARE(SubmittedSha1s(server).size(), 2);
    const SubmitRun again = RunSubmit(server.Connection(), list);
    QCOMPARE(again.codes.last(), int(CodeFinished));
    QCOMPARE(again.outcomes, (QList<int>{int(SubmitOutcome::SubmittedBefore),
                                         int(SubmitOutcome::SubmittedBefore)}));
    QCOMPARE(list.Count(), 0);
    QCOMPARE(SubmittedSha1s(server).size(), 2);
}

void TestSubmitWorker::batchesKeepTheListsOrder_data() {
    QTest::addColumn<QString>("backend");
    for (const QString& b : TestServer::Backends())
        QTest::newRow(qPrintable(b)) << b;
}

// Several batches of lines that the server knows as items, that were
// submitted before, that repeat an earlier line (in the same batch or an
// earlier one) and that are new: each line gets its own outcome, reported in
// the list's order, and each new file is inserted once.
void TestSubmitWorker::batchesKeepTheListsOrder() {
    QFETCH(QString, backend);
    TestServer server(backend);
    server.AddType(1, "T");
    server.AddName(1, 1, "N");
    constexpr int kLines = 700;
    QList<int> expected;
    QSet<QString> seen;
    QByteArray file; // written by hand: a list never adds a line it holds
    int fresh = 0, before = 0;
    for (int i = 0; i < kLines; ++i) {
        // Every 9th line repeats the line 3 or 300 places before it.
        const int n = i % 9 == 8 ? std::max(i - (i % 2 ? 300 : 3), 0) : i;
        const QString sha1 = QStringLiteral("%1").arg(n, 40, 10, QLatin1Char('0'));
        const QString values = Values(sha1, QString::number(n));
        if (n % 7 == 0 && !seen.contains(values)) {
            TestServer::ItemRow row;
            row.id = quint32(i + 1);
            row.sha1 = sha1;
            row.fileSize = QString::number(n);
            server.AddItem(row);
        } else if (n % 7 == 1 && !seen.contains(values)) {
            server.Exec("insert into \"SubmitFile\" (\"SHA1\",\"ISOCRC\",\"FileID\","
                        "\"FileSize\",\"Verify\",\"SubmitTime\") values "
                        "(?,?,?,?,?,CURRENT_TIMESTAMP)",
                        {sha1, "352441C2", "A448017AAF21D8525FC10AE87AA6729D", QString::number(n),
                         SubmitVerify(values)});
            ++before;
        }
        if (n % 7 == 0)
            expected << int(SubmitOutcome::KnownItem);
        else if (n % 7 == 1 || seen.contains(values))
            expected << int(SubmitOutcome::SubmittedBefore);
        else {
            expected << int(SubmitOutcome::Submitted);
            ++fresh;
        }
        seen.insert(values);
        file += LineOf(values) + "\r\n";
    }
    QTemporaryDir dir;
    SubmitList list(dir.filePath("Submit.list"));
    QFile out(list.Path());
    QVERIFY(out.open(QIODevice::WriteOnly) && out.write(file) == file.size());
    out.close();
    QVERIFY(list.LoadSubmitList());
    QCOMPARE(list.Count(), kLines);
    const SubmitRun run = RunSubmit(server.Connection(), list);
    QCOMPARE(run.codes.last(), int(CodeFinished));
    QCOMPARE(run.outcomes, expected);
    QCOMPARE(list.Count(), 0);
    const QStringList rows = SubmittedSha1s(server);
    QCOMPARE(rows.size(), fresh + before);
    QCOMPARE(QSet<QString>(rows.begin(), rows.end()).size(), fresh + before);
}

// The server stops answering after the first batch: the lines reported so
// far have left the list, every other line stays, and a second run inserts
// each remaining file once.
void TestSubmitWorker::failureMidRunKeepsTheRest() {
    if (!TestServer::Backends().contains("postgresql"))
        QSKIP("no PostgreSQL server in this run");
    TestServer server("postgresql");
    QTemporaryDir dir;
    SubmitList list(dir.filePath("Submit.list"));
    constexpr int kLines = 600;
    QStringList lines;
    for (int i = 0; i < kLines; ++i) {
        QVERIFY(list.AddSubmitLine(
            Values(QStringLiteral("%1").arg(i, 40, 10, QLatin1Char('0')), QString::number(i))));
        lines << list.Lines().last();
    }
    // Once the first line was taken off, another session holds the table
    // until the worker has given up: the next batch waits on its lock.
    ServerConnection holder(server.Connection());
    bool locked = false;
    QString failure;
    std::atomic<bool> active{true};
    ReportRecorder recorder([&](const WorkerReport& r) {
        ApplySubmitReport(list, r.code, r.detail);
        if (r.code == CodeProgress && !locked) {
            holder.Run("begin");
            holder.Run("lock table \"SubmitFile\" in access exclusive mode");
            locked = true;
        }
    });
    SubmitParams p{server.Connection() + ";timeout=2", &list, recorder.Sink(), &active, &failure};
    std::thread worker([p] { SubmitThread(p, nullptr); });
    QVERIFY(recorder.WaitFor({CodeFinished, CodeFailed}, 60000));
    worker.join();
    holder.Run("rollback");
    QCOMPARE(recorder.Codes().last(), int(CodeFailed));
    QVERIFY2(failure.contains("2 seconds"), qPrintable(failure));
    const int reported = int(recorder.Codes().count(int(CodeProgress)));
    QVERIFY(reported > 0 && reported < kLines);
    QCOMPARE(list.Lines(), lines.mid(reported));
    QCOMPARE(SubmittedSha1s(server).size(), reported);

    const SubmitRun again = RunSubmit(server.Connection(), list);
    QCOMPARE(again.codes.last(), int(CodeFinished));
    QCOMPARE(list.Count(), 0);
    const QStringList rows = SubmittedSha1s(server);
    QCOMPARE(rows.size(), kLines);
    QCOMPARE(QSet<QString>(rows.begin(), rows.end()).size(), kLines);
}

void TestSubmitWorker::oneLineNeverBlocksTheOthers_data() {
    QTest::addColumn<QString>("backend");
    for (const QString& b : TestServer::Backends())
        QTest::newRow(qPrintable(b)) << b;
}

// Lines the server refuses, and lines that cannot have come from this
// program, go to the set-aside file; the lines behind them are submitted in
// the same run, and nothing is lost.
void TestSubmitWorker::oneLineNeverBlocksTheOthers() {
    QFETCH(QString, backend);
    TestServer server(backend);
    const QString first = "1111111111111111111111111111111111111111";
    const QString last = "3333333333333333333333333333333333333333";
    // The size column holds 64 characters, on every backend alike: the
    // line is set aside before it is sent.
    const QByteArray tooLong =
        LineOf(Values("2222222222222222222222222222222222222222", QString(70, QLatin1Char('9'))));
    const QByteArray withNul = LineOf(Values(first, QString::fromLatin1("12\0"
                                                                        "34",
                                                                        5)));
    const QByteArray unverified =
        "0000000000000000000000000000000000000000," + Values(last, "9").toLatin1();
    const QByteArray junk("\x8f\x01random bytes, not a line \xff\xfe", 31);
    QTemporaryDir dir;
    const QString path = dir.filePath("Submit.list");
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        for (const QByteArray& line : {LineOf(Values(first, "10")), tooLong, withNul, unverified,
                                       junk, LineOf(Values(last, "30"))})
            f.write(line + "\r\n");
    }
    SubmitList list(path);
    QVERIFY(list.LoadSubmitList());
    QCOMPARE(list.Count(), 6);

    const SubmitRun run = RunSubmit(server.Connection(), list);
    QVERIFY2(run.codes == (QList<int>{0, 50, 50, 50, 50, 50, 50, 100}), qPrintable(run.failure));
    const int setAside = int(SubmitOutcome::SetAside);
    const int submitted = int(SubmitOutcome::Submitted);
    QCOMPARE(run.outcomes,
             (QList<int>{submitted, setAside, setAside, setAside, setAside, submitted}));
    QCOMPARE(list.Count(), 0);
    QByteArray expected;
    for (const QByteArray& line : {tooLong, withNul, unverified, junk})
        expected += line + "\r\n";
    QCOMPARE(ReadFile(list.SetAsidePath()), expected);
    QCOMPARE(SubmittedSha1s(server).size(), 2);
}

// Two clients submitting the same list at once: the look-up and the insert
// of one may come between those of the other, and the unique index turns
// the second insert into "submitted before".
void TestSubmitWorker::twoClientsNeverDoubleARow() {
    if (!TestServer::Backends().contains("postgresql"))
        QSKIP("no PostgreSQL server in this run");
    TestServer server("postgresql");
    QTemporaryDir dir;
    SubmitList a(dir.filePath("a/Submit.list")), b(dir.filePath("b/Submit.list"));
    QVERIFY(QDir().mkpath(dir.filePath("a")) && QDir().mkpath(dir.filePath("b")));
    constexpr int kLines = 300;
    for (int i = 0; i < kLines; ++i) {
        const QString sha1 = QStringLiteral("%1").arg(i, 40, 10, QLatin1Char('0'));
        a.AddSubmitLine(Values(sha1, QString::number(i)));
        b.AddSubmitLine(Values(sha1, QString::number(i)));
    }
    SubmitRunner first(server.Connection(), a), second(server.Connection(), b);
    const SubmitRun runA = first.Finish(), runB = second.Finish();
    QCOMPARE(runA.codes.last(), int(CodeFinished));
    QCOMPARE(runB.codes.last(), int(CodeFinished));
    const QStringList rows = SubmittedSha1s(server);
    QCOMPARE(rows.size(), kLines);
    QCOMPARE(QSet<QString>(rows.begin(), rows.end()).size(), kLines);
    const int inserted = int(runA.outcomes.count(int(SubmitOutcome::Submitted)) +
                             runB.outcomes.count(int(SubmitOutcome::Submitted)));
    QCOMPARE(inserted, kLines);
}

QTEST_GUILESS_MAIN(TestSubmitWorker)
#include "test_submit_worker.moc"
