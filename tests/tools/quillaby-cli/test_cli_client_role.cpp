// The client's own login, made by `init --client-role` on the test run's
// PostgreSQL server: it does the client's job, the update check, the
// download and a submission, and is refused everything else with the
// server's reason and without its password showing.

#include "support/cli_runner.h"
#include "support/tds_server.h"
#include "support/test_server.h"

#include "catalogue/server/connection/connection_setting.h"
#include "catalogue/server/connection/server_connection.h"

#include "submission/submit_list.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The semicolon and both kinds of quote have a meaning in connection settings or SQL, so a place
// that passes the password on without quoting it breaks the login or the statement.
const QString kPassword = QStringLiteral("Cl1ent;Pa55'w\"rd");

// `input` becomes the command's standard input, the way init is given the role's password.
CliRun Cli(const QStringList& args, const QByteArray& input = {}) {
    CliOptions options;
    options.input = input;
    return RunCli(args, options);
}

// Roles belong to the whole server: each test's role goes when it ends,
// after its database.
class ScratchRole {
public:
    // Only picks a name; the role itself is made by init in MakeCatalogue. The process id keeps
    // parallel runs apart and the serial keeps the tests of one run apart, as in qclient_4242_0.
    // The name has only letters, digits and underscores, so it passes the tool's check and needs
    // no quoting in SQL.
    ScratchRole() {
        static int serial = 0;
        name_ =
            QStringLiteral("qclient_%1_%2").arg(QCoreApplication::applicationPid()).arg(serial++);
    }
    // Connects as the maintainer, since the client may not drop roles. "if exists" covers a test
    // that ended before init made the role. Exceptions are caught because one leaving a destructor
    // would end the whole test program.
    ~ScratchRole() {
        try {
            ServerConnection admin(qEnvironmentVariable("QUILLABY_TEST_PG"));
            admin.Run(QStringLiteral("drop role if exists %1").arg(name_));
        } catch (const std::exception& e) {
            qWarning("could not drop %s: %s", qPrintable(name_), e.what());
        }
    }
    const QString& Name() const { return name_; }

private:
    QString name_;
};

// The maintainer's setting with the client's login in place of its own.
QString ClientSetting(const QString& maintainer, const QString& role) {
    // Only the host, port and database are taken over; the maintainer's user and password are left
    // behind. The password goes through OdbcValue because a bare semicolon in it would read as the
    // end of the value.
    const ConnectionSetting s = ConnectionSetting::Parse(maintainer);
    return QStringLiteral("driver=postgresql;host=%1;port=%2;database=%3;user=%4;password=%5")
        .arg(s.host)
        .arg(s.port)
        .arg(s.database, role, OdbcValue(kPassword));
}

} // namespace

// The tests on PostgreSQL that need a working client declare a ScratchRole, then a TestServer
// without schema, and call MakeCatalogue. The order matters: locals are destroyed in reverse, so
// the database goes first, and PostgreSQL refuses to drop a role that still has rights in a
// database.
class TestCliClientRole : public QObject {
    Q_OBJECT
private slots:
    void init();
    void doesTheClientsJob();
    void refusedEverythingElse_data();
    void refusedEverythingElse();
    void refusedWhereItCannotBe_data();
    void refusedWhereItCannotBe();
    void sqlServerLoginOrContainedUser_data();
    void sqlServerLoginOrContainedUser();

private:
    // The catalogue made with the role, one item in it.
    void MakeCatalogue(const TestServer& server, const QString& role);
    QTemporaryDir dir_;
};

// Qt Test calls this before each test function and each data row. Functions whose names start with
// sqlServer talk to a scripted server and run without PostgreSQL, so a new test of that kind has
// to keep the prefix or it is skipped. The sqlite row of refusedWhereItCannotBe is skipped along
// with its function.
void TestCliClientRole::init() {
    const bool onPostgreSql = !QByteArray(QTest::currentTestFunction()).startsWith("sqlServer");
    if (onPostgreSql && qEnvironmentVariableIsEmpty("QUILLABY_TEST_PG"))
        QSKIP("no PostgreSQL server in this run (QUILLABY_TEST_PG)");
}

// A failed check in here returns to the caller, not out of the test: the test counts as failed,
// but its next lines still run.
void TestCliClientRole::MakeCatalogue(const TestServer& server, const QString& role) {
    // The password is sent as a line on standard input and so stays out of the process's
    // arguments.
    const CliRun made = Cli({"init", "--client-role", role, "--connection", server.Connection()},
                            kPassword.toUtf8() + "\n");
    QVERIFY2(made.exitCode == 0, qPrintable(Describe(made)));
    QVERIFY2(made.Out().contains("client role " + role + " created"), qPrintable(made.Out()));
    QVERIFY(!made.Out().contains(kPassword) && !made.Err().contains(kPassword));
    // Added through the maintainer's connection. doesTheClientsJob later passes these two names to
    // publish.
    server.AddType(1, "Servers");
    server.AddName(1, 1, "Skylane");
    server.AddItem({});
}

// Uses one role and one database from start to end, so the steps depend on their order: rights
// revoked and settings changed on the way stay in force for the commands after them.
void TestCliClientRole::doesTheClientsJob() {
    const ScratchRole role;
    const TestServer server("postgresql", false);
    MakeCatalogue(server, role.Name());
    const QString client = ClientSetting(server.Connection(), role.Name());

    const CliRun check = Cli({"check", "--connection", client});
    QVERIFY2(check.exitCode == 0, qPrintable(Describe(check)));

    const QString cache = dir_.filePath(role.Name() + ".db");
    const CliRun download = Cli({"download", "--cache", cache, "--connection", client});
    QVERIFY2(download.exitCode == 0, qPrintable(Describe(download)));
    const CliRun dump = Cli({"cache-dump", cache});
    QCOMPARE(QJsonDocument::fromJson(dump.out).object()["items"].toArray().size(), 1);

    // Without the right to read the published file's row, the download says
    // why and reads the rows.
    server.Exec(QStringLiteral(R"(revoke select on "PublishedCache" from %1)").arg(role.Name()));
    // Writes to the same cache path as the first download, so an existing cache must not get in
    // the way.
    const CliRun rows = Cli({"download", "--cache", cache, "--connection", client});
    QVERIFY2(rows.exitCode == 0, qPrintable(Describe(rows)));
    QVERIFY2(rows.Out().contains("published file not used, rows read instead: ") &&
                 rows.Out().contains("permission denied for table PublishedCache") &&
                 rows.Out().contains("items read (1)"),
             qPrintable(Describe(rows)));

    // The shared login can make its own sessions read-only by default
    // (PostgreSQL lets any login set that); a submission opens its
    // transactions read-write all the same.
    {
        // The block ends this session at once. A default set with "alter role" applies to sessions
        // opened later, and submit opens its own.
        ServerConnection self(client);
        self.Run(QStringLiteral("alter role current_user set default_transaction_read_only = on"));
    }

    // One file the server knows, one it does not: the look-ups and the insert.
    const TestServer::ItemRow known;
    // A default ItemRow describes the item that MakeCatalogue added, so these four values are
    // already on the server.
    const QString knownValues =
        QStringList{known.sha1, known.isoCrc, known.fileId, known.fileSize}.join(',');
    const QString newValues = QStringLiteral(
        "0123456789ABCDEF0123456789ABCDEF01234567,89ABCDEF,0123456789ABCDEF0123456789ABCDEF,77");
    const QString list = dir_.filePath(role.Name() + "-Submit.list");
    QFile file(list);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Each line of the list is the check value SubmitVerify computes over the joined values, then
    // the same values, ended by CR LF.
    for (const QString& values : {knownValues, newValues})
        file.write((SubmitVerify(values) + ',' + values + "\r\n").toLatin1());
    // Flushes the list to disk before the command, a separate process, reads it.
    file.close();
    const CliRun submit = Cli({"submit", "--list", list, "--connection", client});
    QVERIFY2(submit.exitCode == 0, qPrintable(Describe(submit)));
    // The newline matters: " submitted before" contains " submitted" too, and only the line's end
    // tells a new submission from a repeated one.
    QVERIFY2(submit.Out().contains(" submitted\n"), qPrintable(submit.Out()));
    // Submitted again, it is found among the submissions.
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Opening with WriteOnly emptied the file, so the list now holds just the file that was new in
    // the first round.
    file.write((SubmitVerify(newValues) + ',' + newValues + "\r\n").toLatin1());
    file.close();
    const CliRun again = Cli({"submit", "--list", list, "--connection", client});
    QVERIFY2(again.Out().contains(" submitted before\n"), qPrintable(Describe(again)));
    // Run as the maintainer, before publish: with the default still on, publish could be refused
    // for a read-only transaction and not for the missing right this test is about.
    server.Exec(
        QStringLiteral("alter role %1 reset default_transaction_read_only").arg(role.Name()));

    // A maintainer's command with the client's login is refused, and the
    // tool tells the server's reason, not the password.
    const CliRun publish =
        Cli({"publish", "--type", "Servers", "--name", "Skylane", "--connection", client, cache});
    QCOMPARE(publish.exitCode, 1);
    QVERIFY2(publish.Err().contains("permission denied for table"), qPrintable(Describe(publish)));
    QVERIFY2(!publish.Err().contains(kPassword), qPrintable(Describe(publish)));
}

// The reasons are parts of PostgreSQL's own English messages, so the rows need a server that
// reports errors in English.
void TestCliClientRole::refusedEverythingElse_data() {
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("reason");
    QTest::newRow("changing an item") << R"(update "Item" set "FileName"='x')"
                                      << "permission denied for table Item";
    QTest::newRow("removing items") << R"(delete from "Item")"
                                    << "permission denied for table Item";
    QTest::newRow("adding a product type") << R"(insert into "ProductType" values (9, 'x'))"
                                           << "permission denied for table ProductType";
    QTest::newRow("changing the catalogue's date")
        << R"(update "Info" set "DatabaseUpdate"=CURRENT_TIMESTAMP)"
        << "permission denied for table Info";
    // Dropping a table takes ownership, which no grant on the table gives, hence the different
    // message.
    QTest::newRow("dropping a table") << R"(drop table "Item")"
                                      << "must be owner of table Item";
    QTest::newRow("reading another table") << R"(select * from "Ledger")"
                                           << "permission denied for table Ledger";
    // The client does look up earlier submissions in this table, so what is refused here is the
    // one column. PostgreSQL names the table even when the missing right is on a column.
    QTest::newRow("reading when files were submitted") << R"(select "SubmitTime" from "SubmitFile")"
                                                       << "permission denied for table SubmitFile";
    QTest::newRow("removing submissions") << R"(delete from "SubmitFile")"
                                          << "permission denied for table SubmitFile";
    // The client may insert into this table, so the statement gets past the permission check and
    // is stopped by the columns it leaves out.
    QTest::newRow("a submission without its values")
        << R"(insert into "SubmitFile" ("SHA1", "SubmitTime") values ('A', CURRENT_TIMESTAMP))"
        << "violates not-null constraint";
    QTest::newRow("making a table") << R"(create table "Mine" (x int))"
                                    << "permission denied for schema public";
}

void TestCliClientRole::refusedEverythingElse() {
    QFETCH(QString, statement);
    QFETCH(QString, reason);
    const ScratchRole role;
    const TestServer server("postgresql", false);
    MakeCatalogue(server, role.Name());
    // Made after init, so no right that init granted can cover it.
    server.Exec(R"(create table "Ledger" (x int))");
    // Outside the try block, so that a failed login is not taken for the refusal the row expects.
    ServerConnection client(ClientSetting(server.Connection(), role.Name()));
    try {
        client.Run(statement);
        QFAIL("the client role was allowed it");
    } catch (const ServerError& e) {
        const QString said = QString::fromUtf8(e.what());
        QVERIFY2(said.contains(reason), qPrintable(said));
        QVERIFY2(!said.contains(kPassword), qPrintable(said));
    }
}

// The exit codes differ: 1 when the backend has no such role, 2 when the name or the password
// given is unusable. Each row has one thing wrong, so the sqlite row comes with a good name and a
// password.
void TestCliClientRole::refusedWhereItCannotBe_data() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("role");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("reason");
    QTest::newRow("sqlite") << "sqlite"
                            << "qclient" << QByteArray("pw\n") << 1
                            << "--client-role needs a driver=postgresql or driver=sqlserver";
    // The quote would end a quoted identifier and let the rest run as SQL.
    QTest::newRow("name that is not plain")
        << "postgresql"
        << "a\"; drop table x; --" << QByteArray("pw\n") << 2 << "must be letters, digits and '_'";
    QTest::newRow("no password") << "postgresql"
                                 << "qclient" << QByteArray() << 2
                                 << "read from standard input: none came";
}

// Nothing is made: the tool says why before it asks the server anything.
void TestCliClientRole::refusedWhereItCannotBe() {
    QFETCH(QString, backend);
    QFETCH(QString, role);
    QFETCH(QByteArray, input);
    QFETCH(int, exitCode);
    QFETCH(QString, reason);
    const TestServer server(backend, false);
    const CliRun run =
        Cli({"init", "--client-role", role, "--connection", server.Connection()}, input);
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.Err().contains(reason), qPrintable(Describe(run)));
    // A new connection with the maintainer's setting. The database started without the schema, so
    // one table found here would mean that init had begun its work.
    ServerConnection maintainer(server.Connection());
    QVERIFY(maintainer.Database().tables().isEmpty());
}

// `made` lists pieces of the statements in the order they must arrive. The quoted text ends right
// after "password = '", because the password itself may not stand in the statement.
void TestCliClientRole::sqlServerLoginOrContainedUser_data() {
    QTest::addColumn<int>("edition");
    QTest::addColumn<QStringList>("made");
    QTest::newRow("SQL Server: a login, and a user for it")
        << 3
        << QStringList{"N'create login [quillaby_client] with password = '",
                       "create user [quillaby_client] for login [quillaby_client]"};
    QTest::newRow("Azure SQL Database: a user of the database with its password")
        << 5 << QStringList{"N'create user [quillaby_client] with password = '"};
}

// Azure SQL Database makes no logins outside master: the client gets a user
// contained in the catalogue's database. Either way the password travels
// only as a parameter, as written.
void TestCliClientRole::sqlServerLoginOrContainedUser() {
    QFETCH(int, edition);
    QFETCH(QStringList, made);
    // Answers the question about EngineEdition with one row holding one int, the edition under
    // test. It is the only thing that differs between the two runs.
    ScriptedTdsServer server(
        QJsonObject{{"replies", QJsonArray{TdsRows("EngineEdition", {TdsColumn("", "int")},
                                                   QJsonArray{QJsonArray{edition}})}}});
    TDS_SERVER_OR_SKIP(server);
    const CliRun run =
        Cli({"init", "--client-role", "quillaby_client", "--connection", server.Connection()},
            kPassword.toUtf8() + "\n");
    QVERIFY2(run.exitCode == 0, qPrintable(Describe(run)));
    QStringList creations;
    QByteArray passwordBytes;
    // Other statements that begin with "create " are in this list too. They are not counted as
    // creations, but the check for the password below covers them as well.
    for (const QJsonObject& statement : server.Statements("create ")) {
        const QString text = statement["sql"].toString();
        if (text.contains("create login") || text.contains("create user")) {
            creations << text;
            for (const QJsonValue& parameter : statement["params"].toArray())
                passwordBytes += ScriptedTdsServer::ParameterBytes(parameter.toObject());
        }
        // Looks for a piece of the password that stops before its quote, so it is found even if
        // the quote had been doubled for SQL.
        QVERIFY2(!text.contains("Pa55"), qPrintable(text));
    }
    // Equal counts also show that nothing extra was made: for edition 5 there is one user and no
    // login.
    QCOMPARE(creations.size(), made.size());
    for (int i = 0; i < made.size(); ++i)
        QVERIFY2(creations[i].contains(made[i]), qPrintable(creations[i]));
    // After the lead byte, the password's UTF-16 bytes.
    QVERIFY(passwordBytes.endsWith(
        QByteArray(reinterpret_cast<const char*>(kPassword.utf16()), kPassword.size() * 2)));
    // Checks one grant as a sign that the new user was also given its rights.
    QVERIFY(!server.Statements("grant select on [Info] to [quillaby_client]").isEmpty());
}

QTEST_GUILESS_MAIN(TestCliClientRole)
#include "test_cli_client_role.moc"
