// A server that stops answering in the middle of a statement: its backend
// process frozen with SIGSTOP (or, where this user may not signal it, kept
// waiting on a lock), or ended. The tool's download and submission must give
// up after the connection setting's time limit, say why, and lose nothing.

#include "catalogue/server/connection/server_connection.h"
#include "submission/submit_list.h"
#include "support/cli_runner.h"
#include "support/test_server.h"
#include "support/wait.h"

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
        const auto waiting = [&] {
            QSqlQuery q =
                probe.Run("select pid from pg_stat_activity where datname = current_database() and "
                          "wait_event_type = 'Lock' and pid <> pg_backend_pid()");
            if (!probe.Next(q))
                return false;
            pid_ = q.value(0).toLongLong();
            return true;
        };
        if (!WaitUntil(waiting, 30000, 50) || pid_ <= 0)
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

// A field of a "key=value;..." setting.
QString Field(const QString& setting, const QString& key) {
    const QRegularExpression re("(?:^|;)" + key + "=([^;]*)",
                                QRegularExpression::CaseInsensitiveOption);
    return re.match(setting).captured(1);
}

// The same PostgreSQL database as a data source of psqlODBC, in a user
// odbc.ini under `home`; the setting names it as driver=odbc does.
QString ThroughOdbc(const QString& postgresql, const QString& home, int timeoutSeconds) {
    QFile ini(home + "/.odbc.ini");
    if (!ini.open(QIODevice::WriteOnly))
        return QString();
    ini.write(QStringLiteral("[QuillabyFrozen]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/"
                             "psqlodbcw.so\nServername=%1\nPort=%2\nDatabase=%3\n")
                  .arg(Field(postgresql, "host"), Field(postgresql, "port"),
                       Field(postgresql, "database"))
                  .toUtf8());
    return QStringLiteral("driver=odbc;dsn=QuillabyFrozen;uid=%1;pwd=%2;timeout=%3")
        .arg(Field(postgresql, "user"), Field(postgresql, "password"))
        .arg(timeoutSeconds);
}

} // namespace

class TestCliFrozenServer : public QObject {
    Q_OBJECT
private slots:
    void givesUpAfterTheTimeLimit_data();
    void givesUpAfterTheTimeLimit();
    void longSubmissionFrozenAnyTimeEnds();
};

void TestCliFrozenServer::givesUpAfterTheTimeLimit_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("table"); // what its first statement reads
    QTest::addColumn<bool>("kill");     // the backend ends instead of freezing
    QTest::addColumn<bool>("odbc");     // through psqlODBC, which leaves the limit to the server
    QTest::newRow("download") << "download"
                              << "ProductType" << false << false;
    QTest::newRow("submit") << "submit"
                            << "Item" << false << false;
    QTest::newRow("download, backend ended") << "download"
                                             << "ProductType" << true << false;
    QTest::newRow("submit, backend ended") << "submit"
                                           << "Item" << true << false;
    QTest::newRow("download through ODBC") << "download"
                                           << "ProductType" << false << true;
    QTest::newRow("submit through ODBC") << "submit"
                                         << "Item" << false << true;
}

void TestCliFrozenServer::givesUpAfterTheTimeLimit() {
    QFETCH(QString, command);
    QFETCH(QString, table);
    QFETCH(bool, kill);
    QFETCH(bool, odbc);
    if (!TestServer::Backends().contains("postgresql"))
        QSKIP("no PostgreSQL server in this run");
    if (odbc && !QFile::exists("/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so"))
        QSKIP("psqlODBC is not installed");
    TestServer server("postgresql");
    QTemporaryDir dir;
    QProcessEnvironment environment = CliEnvironment();
    environment.insert("ODBCINI", dir.path() + "/.odbc.ini");
    const QString connection =
        odbc ? ThroughOdbc(server.Connection(), dir.path(), 3) : server.Connection() + ";timeout=3";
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
    cli.setProcessEnvironment(environment);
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
    // The tool's own lines give the reason, never the statement the server
    // was asked: PostgreSQL quotes the line it was at when it ends a
    // connection, and a submission's look-up runs to hundreds of rows.
    QStringList said;
    for (const QString& line : err.split('\n')) {
        if (line.startsWith("quillaby-cli "))
            said << line;
    }
    QVERIFY2(said.size() == 1 && said.first().size() < 600, qPrintable(err));
    for (const char* sql : {"select", "insert", "LINE 1"})
        QVERIFY2(!said.first().contains(sql, Qt::CaseInsensitive), qPrintable(said.first()));
    QCOMPARE(ReadFile(file), before);
}

// A long submission whose backend freezes at any moment, as soon as it
// exists (while the tool logs in and sets its session up) or once hundreds of
// rows are in, always ends within the limit and keeps what was not sent.
// QUILLABY_FROZEN_ROUNDS runs more rounds, to look for a wait left unbounded.
void TestCliFrozenServer::longSubmissionFrozenAnyTimeEnds() {
    if (!TestServer::Backends().contains("postgresql"))
        QSKIP("no PostgreSQL server in this run");
    const int rounds = qEnvironmentVariableIntValue("QUILLABY_FROZEN_ROUNDS") > 0
                           ? qEnvironmentVariableIntValue("QUILLABY_FROZEN_ROUNDS")
                           : 4;
    QTemporaryDir dir;
    QByteArray lines;
    for (int i = 0; i < 20000; ++i) {
        const QString values =
            QStringLiteral("%1,0000ABCD,%2,%3")
                .arg(QString("%1").arg(i, 40, 16, QChar('0')).toUpper(), QString(32, 'E'))
                .arg(i + 1);
        lines += (SubmitVerify(values) + ',' + values + "\r\n").toLatin1();
    }
    for (int round = 0; round < rounds; ++round) {
        const bool early = round % 2 == 0;
        TestServer server("postgresql");
        const QString file = dir.filePath(QStringLiteral("Submit-%1.list").arg(round));
        QFile list(file);
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.write(lines);
        list.close();
        QProcess cli;
        cli.setProcessEnvironment(CliEnvironment());
        cli.start(CliPath(),
                  {"submit", "--list", file, "--connection", server.Connection() + ";timeout=3"});
        QVERIFY(cli.waitForStarted());
        // The tool's backend, frozen at once or once 500 rows are in.
        ServerConnection probe(server.Connection());
        qint64 pid = 0;
        const auto reached = [&] {
            QSqlQuery q = probe.Run(
                "select pid from pg_stat_activity where datname = current_database() and pid <> "
                "pg_backend_pid() and backend_type = 'client backend'");
            const bool found = probe.Next(q);
            const qint64 candidate = found ? q.value(0).toLongLong() : 0;
            q.finish();
            if (candidate && !early) {
                const std::optional<QVariant> rows =
                    probe.FirstValue("select count(*) from \"SubmitFile\"");
                if (!rows || rows->toLongLong() < 500)
                    return false;
            }
            pid = candidate;
            return pid != 0;
        };
        QVERIFY2(WaitUntil(reached, 30000, 2) && pid > 0, "the tool never reached the server");
        QVERIFY(::kill(pid_t(pid), SIGSTOP) == 0);
        QElapsedTimer frozen;
        frozen.start();
        const bool ended = cli.waitForFinished(60000);
        const qint64 took = frozen.elapsed();
        ::kill(pid_t(pid), SIGCONT);
        probe.Run("select pg_terminate_backend(?)", {pid});
        QVERIFY2(ended, qPrintable(QStringLiteral("round %1 (%2): the tool waited for ever")
                                       .arg(round)
                                       .arg(early ? "early" : "after 500 rows")));
        QVERIFY2(took < 15000, qPrintable(QString::number(took)));
        // Whatever was not submitted is still listed.
        SubmitList left(file);
        QVERIFY(left.LoadSubmitList());
        const std::optional<QVariant> inserted =
            probe.FirstValue("select count(*) from \"SubmitFile\"");
        QVERIFY(inserted);
        QVERIFY2(
            left.Count() + inserted->toInt() >= 20000,
            qPrintable(
                QStringLiteral("%1 left, %2 inserted").arg(left.Count()).arg(inserted->toInt())));
    }
}

QTEST_GUILESS_MAIN(TestCliFrozenServer)
#include "test_cli_frozen_server.moc"
