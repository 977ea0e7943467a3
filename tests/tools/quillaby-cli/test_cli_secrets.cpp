// The password of the connection setting, in every form it can be written,
// never shows: not on stdout, not on stderr, not in any file the tool writes,
// whichever way the setting reaches the tool.

#include "support/cli_runner.h"
#include "support/test_server.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The real PostgreSQL of the test command, when there is one: host and port.
QString TestPgField(const QString& key) {
    const QString pg = qEnvironmentVariable("QUILLABY_TEST_PG");
    const QRegularExpression field(key + QStringLiteral("=([^;]*)"));
    const QRegularExpressionMatch m = field.match(pg);
    return m.hasMatch() ? m.captured(1) : QString();
}

// Takes the driver out of the ODBC test setting up to its semicolon; braces around the name would
// stay part of it. An empty result makes the ODBC row below fall back to a driver path that does
// not exist.
QString PsqlOdbcDriver() {
    const QString odbc = qEnvironmentVariable("QUILLABY_TEST_ODBC");
    const QRegularExpressionMatch m = QRegularExpression("Driver=([^;]*)").match(odbc);
    return m.hasMatch() ? m.captured(1) : QString();
}

} // namespace

class TestCliSecrets : public QObject {
    Q_OBJECT
private slots:
    void passwordNeverShows_data();
    void passwordNeverShows();
    void connectionFileIsRead();
};

void TestCliSecrets::passwordNeverShows_data() {
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QStringList>("pieces"); // none of these may show
    QTest::addColumn<QString>("route");      // how the setting reaches the tool

    const QString port = TestPgField("port");
    // Without a test server the rows named for a live one use port 1, so they then meet a failed
    // connection instead of a rejected password. Exit code 1 is expected either way.
    const QString live = port.isEmpty() ? QStringLiteral("1") : port;
    // In braces "}}" stands for one "}", so the password is Sh0uld}NeverShow. Looking for its two
    // halves apart finds a leak whether the brace is still doubled, already decoded, or the value
    // was cut there.
    const QStringList brace = {"Sh0uld", "NeverShow"};
    struct Form {
        const char* name;
        QString setting;
        QStringList pieces;
    };
    const QList<Form> forms = {
        {"odbc dsn, escaped brace", "driver=odbc;dsn=NoSuchDsn;pwd={Sh0uld}}NeverShow}", brace},
        {"raw odbc, escaped brace",
         "Driver=/nonexistent/odbc.so;Server=127.0.0.1;Pwd={Sh0uld}}NeverShow}", brace},
        {"unbraced semicolon",
         "driver=postgresql;host=127.0.0.1;port=" + live +
             ";database=postgres;user=quillaby;password=Top;Secret",
         {"Top", "Secret"}},
        {"field without key",
         "driver=postgresql;host=127.0.0.1;database=d;user=u;password=Sh0uld;=NeverShow", brace},
        {"wrong password on a live server",
         "driver=postgresql;host=127.0.0.1;port=" + live +
             ";database=postgres;user=quillaby;password={Sh0uld}}NeverShow}",
         brace},
        {"wrong password on a live server through ODBC",
         "Driver=" + (PsqlOdbcDriver().isEmpty() ? QString("/nonexistent.so") : PsqlOdbcDriver()) +
             ";Server=127.0.0.1;Port=" + live +
             ";Database=postgres;Uid=quillaby;Pwd={Sh0uld}}NeverShow}",
         brace},
    };
    // Six forms by four routes make 24 rows; the row after the loop is the 25th.
    for (const Form& f : forms) {
        for (const char* route :
             {"--connection", "--connection-file", "QUILLABY_CONNECTION", "Quillaby.ini"})
            QTest::newRow(qPrintable(QStringLiteral("%1 via %2").arg(f.name, route)))
                << f.setting << f.pieces << QString::fromLatin1(route);
    }
    // Starring the password out of another word would tell what it is.
    QTest::newRow("password inside the host")
        << "driver=postgresql;host=127.0.0.1;port=1;database=d;user=u;password=127"
        << QStringList{"********.0.0.1"} << "--connection";
}

void TestCliSecrets::passwordNeverShows() {
    QFETCH(QString, setting);
    QFETCH(QStringList, pieces);
    QFETCH(QString, route);

    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcessEnvironment env = CliEnvironment();
    // Home, configuration, data, cache and working directory all lie under one temporary folder,
    // so the search further down meets what the tool leaves in them.
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    QStringList args = {"download", "--cache", home.filePath("work/LocalCache.db")};
    QVERIFY(QDir().mkpath(home.filePath("work")));
    // Holds the path of the file in which the test itself puts the setting. It stays empty for the
    // routes without such a file, and then no file is left out of the search.
    QString ini;
    if (route == "--connection") {
        args << "--connection" << setting;
    } else if (route == "--connection-file") {
        ini = home.filePath("secret.conf");
        QFile file(ini);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The setting stands on the second line, after an empty one, so the tool must not take the
        // first line blindly. The file closes at the end of this block, before the tool starts.
        file.write("\n" + setting.toUtf8() + "\n");
        args << "--connection-file" << ini;
    } else if (route == "QUILLABY_CONNECTION") {
        env.insert("QUILLABY_CONNECTION", setting);
    } else {
        ini = home.filePath("config/Quillaby/Quillaby.ini");
        QVERIFY(QDir().mkpath(home.filePath("config/Quillaby")));
        QFile file(ini);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Server]\nConnection=" + setting.toUtf8() + "\n");
    }
    CliOptions options;
    options.environment = env;
    options.workingDirectory = home.filePath("work");
    const CliRun run = RunCli(args, options);
    const QByteArray& out = run.out;
    const QByteArray& err = run.err;
    // No row holds a setting that can connect. The check for a message matters too: a tool that
    // failed silently would pass the search below without having proved anything.
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(!err.isEmpty(), "no reason given");

    QList<QPair<QString, QByteArray>> said = {{"stdout", out}, {"stderr", err}};
    // Hidden files have to be asked for, or a dot file holding the password would go unnoticed.
    QDirIterator files(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        if (path == ini)
            continue; // where the user keeps the setting
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        said.append({path, file.readAll()});
    }
    for (const auto& [where, text] : said) {
        for (const QString& piece : pieces)
            QVERIFY2(!text.contains(piece.toUtf8()),
                     qPrintable(QStringLiteral("%1 shows '%2':\n%3")
                                    .arg(where, piece, QString::fromUtf8(text))));
    }
}

// The setting from a file, where the process list cannot show it; one way
// at a time.
void TestCliSecrets::connectionFileIsRead() {
    const TestServer server("sqlite");
    QTemporaryDir dir;
    const QString path = dir.filePath("connection");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(server.Connection().toUtf8() + "\n");
    // Closing flushes the buffered text; without it the tool could read an empty file.
    file.close();
    const CliRun check = RunCli({"check", "--connection-file", path});
    QVERIFY2(check.exitCode == 0, check.err.constData());
    QVERIFY(check.out.contains("DatabaseVersion"));
    // Naming both sources is a usage error with code 2, even though they hold the same setting; a
    // file that cannot be read is a failed run with code 1.
    const CliRun both =
        RunCli({"check", "--connection-file", path, "--connection", server.Connection()});
    QCOMPARE(both.exitCode, 2);
    const CliRun missing = RunCli({"check", "--connection-file", dir.filePath("none")});
    QCOMPARE(missing.exitCode, 1);
    QVERIFY2(missing.err.contains("Cannot read " + dir.filePath("none").toUtf8()),
             missing.err.constData());
    const CliRun help = RunCli({"check", "--help"});
    QVERIFY(help.out.contains("--connection-file FILE"));
}

QTEST_GUILESS_MAIN(TestCliSecrets)
#include "test_cli_secrets.moc"
