// A server that stops answering in the middle of a statement: its backend
// process frozen with SIGSTOP (or, where this user may not signal it, kept
// waiting on a lock), or ended. The tool's download and submission must give
// up after the connection setting's time limit, say why, and lose nothing.

#include "catalogue/server/server_connection.h"
#include "submission/submit_list.h"
#include "support/cli_runner.h"
#include "support/test_server.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>

namespace {

QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

// Holds `table` locked from another connection until the tool's backend
// waits for it, then freezes that backend and lets the lock go: from then on
// the server holds the tool's statement and never answers.
class FrozenBackend {
public:
    FrozenBackend(const QString& connection, const QString& table) : admin_(connection) {
        admin_.Database().transaction();
        admin_.Run(QStringLiteral("lock table \"%1\" in access exclusive mode").arg(table));
    }
    ~FrozenBackend() { Thaw(); }
    // Waits until the tool's backend waits for the lock; freezes it, or with
    // `kill` ends it as a server shutting down would.
    bool Freeze(const QString& connection, bool kill = false) {
        connection_ = connection;
        ServerConnection probe(connection);
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 30000) {
            QSqlQuery q =
                probe.Run("select pid from pg_stat_activity where datname = current_database() and "
                          "wait_event_type = 'Lock' and pid <> pg_backend_pid()");
            if (probe.Next(q)) {
                pid_ = q.value(0).toLongLong();
                break;
            }
            QTest::qWait(50);
        }
        if (pid_ <= 0)
            return false;
        if (kill) {
            probe.Run("select pg_terminate_backend(?)", {pid_});
            pid_ = 0;
            admin_.Database().rollback();
            return true;
        }
        stopped_ = ::kill(pid_, SIGSTOP) == 0;
        // Frozen, the backend does not notice the lock go; where it could not
        // be frozen, the lock stays and the server still never answers.
        if (stopped_)
            admin_.Database().rollback();
        return true;
    }
    void Thaw() {
        if (pid_ <= 0)
            return;
        if (stopped_)
            ::kill(pid_, SIGCONT);
        else
            admin_.Database().rollback();
        ServerConnection probe(connection_);
        probe.Run("select pg_terminate_backend(?)", {pid_});
        pid_ = 0;
    }
    bool Stopped() const { return stopped_; }

private:
    ServerConnection admin_;
    QString connection_;
    qint64 pid_ = 0;
    bool stopped_ = false;
};

} // namespace

class CliFrozenServerTest : public QObject {
    Q_OBJECT
private slots:
    void givesUpAfterTheTimeLimit_data();
    void givesUpAfterTheTimeLimit();
};

void CliFrozenServerTest::givesUpAfterTheTimeLimit_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("table"); // what its first statement reads
    QTest::addColumn<bool>("kill");     // the backend ends instead of freezing
    QTest::newRow("download") << "download"
                              << "ProductType" << false;
    QTest::newRow("submit") << "submit"
                            << "Item" << false;
    QTest::newRow("download, backend ended") << "download"
                                             << "ProductType" << true;
    QTest::newRow("submit, backend ended") << "submit"
                                           << "Item" << true;
}

void CliFrozenServerTest::givesUpAfterTheTimeLimit() {
    QFETCH(QString, command);
    QFETCH(QString, table);
    QFETCH(bool, kill);
    if (!TestServer::Backends().contains("postgresql"))
        QSKIP("no PostgreSQL server in this run");
    TestServer server("postgresql");
    const QString connection = server.Connection() + ";timeout=3";
    QTemporaryDir dir;
    const QString file = dir.filePath(command == "download" ? "LocalCache.db" : "Submit.list");
    const QString values = QString(40, '4') + ",0000ABCD," + QString(32, 'E') + ",5";
    if (command == "submit") {
        QFile list(file);
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.write((SubmitVerify(values) + ',' + values + "\r\n").toLatin1());
    }
    const QByteArray before = ReadFile(file);

    FrozenBackend frozen(server.Connection(), table);
    QProcess cli;
    cli.setProcessEnvironment(CliEnvironment());
    cli.start(CliPath(), {command, command == "download" ? "--cache" : "--list", file,
                          "--connection", connection});
    QVERIFY(cli.waitForStarted());
    QVERIFY2(frozen.Freeze(server.Connection(), kill), "the tool never reached the server");
    QElapsedTimer waited;
    waited.start();
    const bool ended = cli.waitForFinished(30000);
    const QString err = QString::fromUtf8(cli.readAllStandardError());
    frozen.Thaw();
    QVERIFY2(ended, "the tool waited for ever");
    QVERIFY2(waited.elapsed() < 15000, qPrintable(QString::number(waited.elapsed())));
    QCOMPARE(cli.exitCode(), 1);
    if (kill) {
        // Whatever the driver says, the reason is never empty.
        static const QRegularExpression emptyReason("failed: *(\\(|\n|$)");
        QVERIFY2(!err.contains(emptyReason) && err.contains("failed: "), qPrintable(err));
    } else {
        QVERIFY2(err.contains("did not answer within 3 seconds"), qPrintable(err));
    }
    QCOMPARE(ReadFile(file), before);
}

QTEST_GUILESS_MAIN(CliFrozenServerTest)
#include "test_cli_frozen_server.moc"
