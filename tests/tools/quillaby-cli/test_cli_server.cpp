// What every server command of quillaby-cli does with its connection
// setting: ODBC data sources, and the failures it reports without secrets.

#include "cli_server_test_fixture.h"

// Runs the tool as a separate process and judges it by exit code, output and the absence of the
// password. One test builds a temporary ODBC data source and a PostgreSQL role, lets the tool
// connect through them and removes the role before judging the result. The others are rows of a
// table, each with arguments, an exit code and a piece of the expected message, which one test
// function runs in turn. In that table 1 stands for a run that failed and 2 for a command line
// that was refused.
class TestCliServer : public CliServerTest {
    Q_OBJECT

private slots:
    void dataSourceConnects();
    void failures_data();
    void failures();
};

// A data source of the system's ODBC configuration (ODBCINI), over the test
// command's PostgreSQL through its ODBC driver, with a user whose password
// holds the characters a connection string must brace.
void TestCliServer::dataSourceConnects() {
    const QString odbc = qEnvironmentVariable("QUILLABY_TEST_ODBC");
    if (odbc.isEmpty())
        QSKIP("no PostgreSQL ODBC driver in this run");
    const TestServer server("postgresql");
    // Case is ignored because the two settings read here spell their keys differently, as in
    // "Server" and "database". A missing key gives an empty string.
    const auto field = [](const QString& text, const QString& key) {
        const QRegularExpressionMatch m =
            QRegularExpression(key + "=([^;]*)", QRegularExpression::CaseInsensitiveOption)
                .match(text);
        return m.captured(1);
    };
    // The semicolon would end an unbraced value and the closing brace would end a braced one.
    // Written for the tool, the password becomes {p;a}}s{s w}.
    const QString password = "p;a}s{s w";
    // Roles belong to the whole PostgreSQL server and not to one database, so the process id keeps
    // runs that share a server apart.
    const QString role = QStringLiteral("qdsn_%1").arg(QCoreApplication::applicationPid());
    {
        ServerConnection admin(server.Connection());
        // PostgreSQL takes no bound parameters in this statement, so the password is put in as a
        // literal with its single quotes doubled.
        admin.Run(QStringLiteral("create role %1 login password '%2'")
                      .arg(role, QString(password).replace("'", "''")));
        admin.Run(QStringLiteral("grant select on all tables in schema public to %1").arg(role));
    }
    const QString ini = dir_.filePath("odbc.ini");
    // The data source names driver, server, port and database but no user or password; those come
    // only from the connection setting.
    WriteFile(ini, QStringLiteral("[Quillaby Test]\nDriver=%1\nServername=%2\nPort=%3\n"
                                  "Database=%4\n")
                       .arg(field(odbc, "Driver"), field(odbc, "Server"), field(odbc, "Port"),
                            field(server.Connection(), "database"))
                       .toUtf8());
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A setting inherited from the test's own environment must not mix with the one on the command
    // line.
    env.remove("QUILLABY_CONNECTION");
    env.insert("ODBCINI", ini);
    p.setProcessEnvironment(env);
    p.start(CliPath(), {"check", "--connection",
                        QStringLiteral("driver=odbc;dsn=Quillaby Test;uid=%1;pwd={%2}")
                            .arg(role, QString(password).replace("}", "}}"))});
    QVERIFY(p.waitForFinished(60000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const QString err = QString::fromUtf8(p.readAllStandardError());
    {
        // Cleaning up comes before the checks, since a failed check returns from the function at
        // once and would leave the role behind. The revoke has to come first: PostgreSQL refuses
        // to drop a role that still holds privileges.
        ServerConnection admin(server.Connection());
        admin.Run(QStringLiteral("revoke all on all tables in schema public from %1").arg(role));
        admin.Run(QStringLiteral("drop role %1").arg(role));
    }
    QVERIFY2(p.exitCode() == 0, qPrintable(out + err));
    QVERIFY2(out.contains("100 finished"), qPrintable(out));
    // "p;a" ends just before the closing brace, so it finds the password both with that brace
    // doubled and with it single.
    QVERIFY(!err.contains("p;a") && !out.contains("p;a"));
}

void TestCliServer::failures_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message"); // expected in stderr

    // SECRETPW is the marker that failures() looks for in both outputs, so a new row with a
    // password should use it.
    const QString unreachable =
        "driver=postgresql;host=127.0.0.1;port=1;database=x;user=u;password=SECRETPW";
    const QString cache = dir_.filePath("never.db");
    QTest::newRow("check, no server")
        << QStringList{"check", "--connection", unreachable} << 1 << "Cannot connect";
    QTest::newRow("download, no server")
        << QStringList{"download", "--cache", cache, "--connection", unreachable} << 1
        << "Cannot connect";
    QTest::newRow("init, no server")
        << QStringList{"init", "--connection", unreachable} << 1 << "Cannot connect";
    QTest::newRow("submissions, no server")
        << QStringList{"submissions", "--connection", unreachable} << 1 << "Cannot connect";
    // The semicolon inside the braces belongs to the password. Splitting there would leave "x}" as
    // a field of its own.
    QTest::newRow("odbc password in braces")
        << QStringList{"check", "--connection", "driver=odbc;dsn=NoSuchDsn;pwd={SECRETPW;x}"} << 1
        << "Cannot connect to ODBC data source NoSuchDsn:";
    QTest::newRow("user missing")
        << QStringList{"check", "--connection",
                       "driver=postgresql;host=h;database=d;password=SECRETPW"}
        << 1 << "'user' is missing";
    QTest::newRow("bad port")
        << QStringList{"demo", "--items", "1", "--connection",
                       "driver=postgresql;host=h;port=http;database=d;user=u;password=SECRETPW"}
        << 1 << "'port'";
    // The fields count from 1: driver, database, then the misspelt one. The message gives the
    // position, as the value behind an unknown key may be a password.
    QTest::newRow("misspelt field")
        << QStringList{"submissions", "--connection", "driver=sqlite;database=x;pasword=SECRETPW"}
        << 1 << "field 3 is not a field of driver=sqlite";
    // SQLite by itself can create a missing file on opening, so the tool has to report the absence
    // instead of checking a new, empty database.
    QTest::newRow("sqlite file missing")
        << QStringList{"check", "--connection", "driver=sqlite;database=" + dir_.filePath("none")}
        << 1 << "does not exist";
    QTest::newRow("submit list missing")
        << QStringList{"submit", "--list", dir_.filePath("none.list"), "--connection", unreachable}
        << 1 << "no such file";
    QTest::newRow("demo without count") << QStringList{"demo"} << 2 << "usage:";
    QTest::newRow("demo with a bad count")
        << QStringList{"demo", "--items", "-3"} << 2 << "--items must be";
    QTest::newRow("publish without files")
        << QStringList{"publish", "--type", "T", "--name", "N"} << 2 << "usage:";
    QTest::newRow("unknown option")
        << QStringList{"download", "--cache", cache, "--fast"} << 2 << "unknown option '--fast'";
}

void TestCliServer::failures() {
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    const Run r = Cli(args);
    // Describe puts the run's details into the failure text, where a plain comparison would show
    // two numbers.
    QVERIFY2(r.exitCode == exitCode, qPrintable(Describe(r)));
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QVERIFY2(!r.err.contains("SECRETPW") && !r.out.contains("SECRETPW"), qPrintable(r.err));
}

QTEST_GUILESS_MAIN(TestCliServer)
#include "test_cli_server.moc"
