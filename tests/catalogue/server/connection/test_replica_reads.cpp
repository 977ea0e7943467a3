// Reading from a streaming standby: the test script's primary and standby
// (pg_basebackup -R) on loopback. The update check and the download settle
// on the standby, a submission on the primary; with the primary stopped the
// client still checks and downloads, and a submission fails with the
// server's reason and keeps its lines.

#include "catalogue/server/connection/connection_setting.h"
#include "catalogue/server/connection/server_connection.h"
#include "catalogue/server/workers/catalogue_download.h"
#include "support/cli_runner.h"
#include "support/report_recorder.h"
#include "support/test_server.h"

#include "submission/submit_list.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <thread>

namespace {

struct Server {
    QString host;
    int port = 0;
};

Server ServerOf(const char* variable) {
    const ConnectionSetting s = ConnectionSetting::Parse(qEnvironmentVariable(variable));
    return {s.host, s.port};
}

// The pair's setting for `database`, its hosts in the order given.
QString Setting(const QList<Server>& servers, const QString& database) {
    const ConnectionSetting admin =
        ConnectionSetting::Parse(qEnvironmentVariable("QUILLABY_TEST_PG_PRIMARY"));
    QStringList hosts, ports;
    for (const Server& s : servers) {
        hosts << s.host;
        ports << QString::number(s.port);
    }
    return QStringLiteral("driver=postgresql;host=%1;port=%2;database=%3;user=%4;password=%5;"
                          "timeout=10")
        .arg(hosts.join(','), ports.join(','), database, admin.user, OdbcValue(admin.password));
}

// The client sessions in `database` on one server, other than the asker's.
int Sessions(const Server& server, const QString& database) {
    ServerConnection probe(Setting({server}, QStringLiteral("postgres")));
    const std::optional<QVariant> n =
        probe.FirstValue(QStringLiteral("select count(*) from pg_stat_activity where datname = ? "
                                        "and backend_type = 'client backend'"),
                         {database});
    return n ? n->toInt() : -1;
}

bool Pair(const char* action) {
    const QStringList pair = qEnvironmentVariable("QUILLABY_TEST_PG_PAIR").split(' ');
    return QProcess::execute("bash", {pair.at(0), QString::fromLatin1(action), pair.at(1)}) == 0;
}

// Waits until the standby has replayed the catalogue's `items` items.
bool Replayed(const Server& standby, const QString& database, int items) {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 30000) {
        try {
            ServerConnection c(Setting({standby}, database));
            const std::optional<QVariant> n = c.FirstValue(R"(select count(*) from "Item")");
            if (n && n->toInt() == items)
                return true;
        } catch (const ServerError&) {
        }
        QThread::msleep(100);
    }
    return false;
}

} // namespace

class TestReplicaReads : public QObject {
    Q_OBJECT
private slots:
    void readsFromTheStandbyWritesToThePrimary();
};

void TestReplicaReads::readsFromTheStandbyWritesToThePrimary() {
    if (qEnvironmentVariableIsEmpty("QUILLABY_TEST_PG_PAIR"))
        QSKIP("no primary and standby in this run (QUILLABY_TEST_PG_PAIR)");
    const Server primary = ServerOf("QUILLABY_TEST_PG_PRIMARY");
    const Server standby = ServerOf("QUILLABY_TEST_PG_STANDBY");
    const TestServer server("postgresql", true, qEnvironmentVariable("QUILLABY_TEST_PG_PRIMARY"));
    const QString database = ConnectionSetting::Parse(server.Connection()).database;
    server.AddType(1, "Servers");
    server.AddName(1, 1, "Skylane");
    server.AddItem({});
    QVERIFY(Replayed(standby, database, 1));

    // The primary listed first: reading settles on the standby all the same,
    // as its sessions show while the download is under way.
    const QString primaryFirst = Setting({primary, standby}, database);
    QTemporaryDir dir;
    Info info;
    info.SetUp(dir.path(), primaryFirst);
    info.ServerDatabaseVersion.Parse("1.0.0.12");
    ProductTypes types;
    ProductNames names;
    quint32 itemCount = 0;
    LocalNames languages;
    std::atomic<bool> active{true};
    int onStandby = -1, onPrimary = -1;
    ReportRecorder recorder([&](const WorkerReport& r) {
        if (r.code == CodeProgress && r.detail == 1) {
            onStandby = Sessions(standby, database);
            onPrimary = Sessions(primary, database);
        }
    });
    CatalogueDownloadParams p;
    p.info = &info;
    p.lists = {&types, &names, &itemCount, &languages};
    p.sink = recorder.Sink();
    p.active = &active;
    std::thread worker([p] { CatalogueDownloadThread(p); });
    QVERIFY(recorder.WaitFor({CodeFinished, CodeFailed}));
    worker.join();
    QCOMPARE(recorder.Codes().last(), int(CodeFinished));
    QCOMPARE(onStandby, 1);
    QCOMPARE(onPrimary, 0);

    // The standby listed first: a submission goes past it to the primary.
    const QString standbyFirst = Setting({standby, primary}, database);
    const QString values = QStringLiteral(
        "0123456789ABCDEF0123456789ABCDEF01234567,89ABCDEF,0123456789ABCDEF0123456789ABCDEF,77");
    const QByteArray line = (SubmitVerify(values) + ',' + values + "\r\n").toLatin1();
    const QString list = dir.filePath("Submit.list");
    const auto writeList = [&] {
        QFile f(list);
        return f.open(QIODevice::WriteOnly) && f.write(line) == line.size();
    };
    QVERIFY(writeList());
    const CliRun submitted = RunCli({"submit", "--list", list, "--connection", standbyFirst});
    QVERIFY2(submitted.exitCode == 0 && submitted.Out().contains(" submitted\n"),
             qPrintable(Describe(submitted)));

    // Without the primary the client reads on; its submissions wait.
    QVERIFY(Pair("halt"));
    const auto resume = qScopeGuard([] { Pair("resume"); });
    const CliRun check = RunCli({"check", "--connection", primaryFirst});
    QVERIFY2(check.exitCode == 0, qPrintable(Describe(check)));
    const QString cache = dir.filePath("again.db");
    const CliRun download = RunCli({"download", "--cache", cache, "--connection", primaryFirst});
    QVERIFY2(download.exitCode == 0, qPrintable(Describe(download)));
    const CliRun dump = RunCli({"cache-dump", cache});
    QCOMPARE(QJsonDocument::fromJson(dump.out).object()["items"].toArray().size(), 1);

    QVERIFY(writeList());
    const CliRun waiting = RunCli({"submit", "--list", list, "--connection", standbyFirst});
    QCOMPARE(waiting.exitCode, 1);
    QVERIFY2(waiting.Err().contains("read-only") || waiting.Err().contains("refused"),
             qPrintable(Describe(waiting)));
    QVERIFY(!waiting.Err().contains(ConnectionSetting::Parse(standbyFirst).password));
    QFile kept(list);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), line);
}

QTEST_GUILESS_MAIN(TestReplicaReads)
#include "test_replica_reads.moc"
