// The server commands of quillaby-cli, run as processes against fresh
// databases on every backend this run can reach.

#include "invented_catalogue.h"
#include "support/cli_runner.h"
#include "support/test_server.h"

#include "catalogue/server/maintenance/maintainer_statements.h"
#include "catalogue/server/connection/server_connection.h"
#include "catalogue/server/connection/server_values.h"

#include "submission/submit_list.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The shared runner's result with its output as text.
struct Run {
    int exitCode = -1;
    QString out, err;
};

Run Cli(const QStringList& args, bool noRoom = false) {
    CliOptions options;
    options.noRoom = noRoom;
    const CliRun run = RunCli(args, options);
    return {run.exitCode, run.Out(), run.Err()};
}

QString Describe(const Run& r) {
    return QStringLiteral("exit %1\nstdout:\n%2\nstderr:\n%3").arg(r.exitCode).arg(r.out, r.err);
}

// Runs the command once and fails the test unless it succeeded.
#define CLI_OK(call)                                                                               \
    do {                                                                                           \
        const Run run_ = (call);                                                                   \
        QVERIFY2(run_.exitCode == 0, qPrintable(Describe(run_)));                                  \
    } while (false)

// Downloads the server's catalogue into `cache` and returns the cache as JSON.
QJsonObject DownloadedCatalogue(const QString& connection, const QString& cache) {
    const Run download = Cli({"download", "--cache", cache, "--connection", connection});
    if (download.exitCode != 0) {
        qWarning("%s", qPrintable(Describe(download)));
        return {};
    }
    const Run dump = Cli({"cache-dump", cache});
    return QJsonDocument::fromJson(dump.out.toUtf8()).object();
}

QList<QJsonObject> ById(const QJsonArray& items) {
    QList<QJsonObject> list;
    for (const QJsonValue& v : items)
        list << v.toObject();
    std::sort(list.begin(), list.end(), [](const QJsonObject& a, const QJsonObject& b) {
        return a["ID"].toInt() < b["ID"].toInt();
    });
    return list;
}

void AddBackendRows() {
    QTest::addColumn<QString>("backend");
    for (const char* backend : {"sqlite", "postgresql", "odbc"})
        QTest::newRow(backend) << QString::fromLatin1(backend);
}

// Skips the row when the run has no server of that kind: the test script
// starts PostgreSQL and exports QUILLABY_TEST_PG / QUILLABY_TEST_ODBC.
#define SKIP_UNLESS_AVAILABLE(backend)                                                             \
    if (!TestServer::Backends().contains(backend))                                                 \
    QSKIP(qPrintable(QStringLiteral("no %1 server in this run").arg(backend)))

void WriteFile(const QString& path, const QByteArray& content) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(content), content.size());
}

QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestCliServer : public QObject {
    Q_OBJECT

private slots:
    void initOnceThenCheck_data() { AddBackendRows(); }
    void initOnceThenCheck();
    void demoCatalogueDownloads_data() { AddBackendRows(); }
    void demoCatalogueDownloads();
    void publishedFileMatchesItsHash_data() { AddBackendRows(); }
    void publishedFileMatchesItsHash();
    void submitSendsOnlyUnknownFiles_data() { AddBackendRows(); }
    void submitSendsOnlyUnknownFiles();
    void formatChangeFailsCheckButDownloads();
    void datesAreUtcAndNeverGoBack_data() { AddBackendRows(); }
    void datesAreUtcAndNeverGoBack();
    void dataSourceConnects();
    void failedDownloadKeepsPreviousCache_data();
    void failedDownloadKeepsPreviousCache();
    void readOnlyFolderKeepsTheListFile();
    void publishReadsNamesAsBytes();
    void failedSubmitKeepsTheList();
    void linesAddedDuringASubmissionAreKept();
    void failures_data();
    void failures();

private:
    QTemporaryDir dir_;
};

void TestCliServer::initOnceThenCheck() {
    QFETCH(QString, backend);
    SKIP_UNLESS_AVAILABLE(backend);
    const TestServer server(backend, /*withSchema=*/false);
    CLI_OK(Cli({"init", "--connection", server.Connection()}));

    const Run again = Cli({"init", "--connection", server.Connection()});
    QCOMPARE(again.exitCode, 1);
    QVERIFY2(again.err.contains("already holds catalogue tables"), qPrintable(again.err));

    const Run check = Cli({"check", "--connection", server.Connection()});
    CLI_OK(check);
    QVERIFY2(check.out.contains("\n100 "), qPrintable(check.out));
    QVERIFY2(check.out.contains(QRegularExpression(
                 "DatabaseVersion +1\\.0\\.0\\.12\nDatabaseUpdate +\\d{4}-\\d\\d-\\d\\d "
                 "\\d\\d:\\d\\d:\\d\\d\n")),
             qPrintable(check.out));

    if (backend == QLatin1String("sqlite")) {
        // A missing SQLite file is created.
        const QString path = dir_.filePath("new-server.db");
        CLI_OK(Cli({"init", "--connection", "driver=sqlite;database=" + path}));
        QVERIFY(QFile::exists(path));
    }
}

void TestCliServer::demoCatalogueDownloads() {
    QFETCH(QString, backend);
    SKIP_UNLESS_AVAILABLE(backend);
    const TestServer server(backend, /*withSchema=*/false);
    // An empty database is initialised first.
    CLI_OK(Cli({"demo", "--items", "500", "--seed", "7", "--connection", server.Connection()}));
    const QJsonObject c = DownloadedCatalogue(server.Connection(), dir_.filePath(backend + ".db"));
    const QJsonArray items = c["items"].toArray();
    QCOMPARE(items.size(), 500);

    QSet<int> ids;
    int noFileId = 0, multilingual = 0, nonAscii = 0, awkward = 0;
    for (const QJsonValue& v : items) {
        const QJsonObject i = v.toObject();
        ids.insert(i["ID"].toInt());
        noFileId += i["FileID"].toString().isEmpty();
        multilingual += i["LCID"].toInt() == 0;
        const QString name = i["DetailsName"].toString();
        nonAscii +=
            std::any_of(name.begin(), name.end(), [](QChar ch) { return ch.unicode() > 127; });
        awkward += name.contains('"') || name.contains(';') || name.contains('|');
        QVERIFY2(QRegularExpression("^[0-9A-F]{40}$").match(i["SHA1"].toString()).hasMatch(),
                 qPrintable(i["SHA1"].toString()));
        QVERIFY(i["LastUpdate"].toDouble() >= i["DatePosted"].toDouble());
    }
    QCOMPARE(ids.size(), 500);
    QCOMPARE(*std::max_element(ids.begin(), ids.end()), 500);
    QVERIFY2(noFileId > 0 && noFileId < 60, qPrintable(QString::number(noFileId)));
    QVERIFY(multilingual > 0 && nonAscii > 0 && awkward > 0);
    QCOMPARE(c["productTypes"].toArray().size(), 5);
    QVERIFY(c["languages"].toArray().size() >= 8);

    // The same seed gives the same catalogue on SQLite, whatever this backend
    // did with the names and dates.
    const QString reference = "driver=sqlite;database=" + dir_.filePath(backend + "-ref.sqlite");
    CLI_OK(Cli({"demo", "--items", "500", "--seed", "7", "--connection", reference}));
    const QJsonObject r = DownloadedCatalogue(reference, dir_.filePath(backend + "-ref.db"));
    // Items of equal DetailsName may come in either order.
    QCOMPARE(ById(r["items"].toArray()), ById(items));
    QCOMPARE(r["productNames"].toArray(), c["productNames"].toArray());

    // More items continue the IDs and reuse the types and names.
    CLI_OK(Cli({"demo", "--items", "100", "--seed", "8", "--connection", server.Connection()}));
    const QJsonObject more =
        DownloadedCatalogue(server.Connection(), dir_.filePath(backend + "-more.db"));
    QCOMPARE(more["items"].toArray().size(), 600);
    QCOMPARE(more["productTypes"].toArray().size(), 5);
    QCOMPARE(more["productNames"].toArray().size(), c["productNames"].toArray().size());
}

void TestCliServer::publishedFileMatchesItsHash() {
    QFETCH(QString, backend);
    SKIP_UNLESS_AVAILABLE(backend);
    const TestServer server(backend);
    const QString file = dir_.filePath("Setup Tool 1.2.exe");
    WriteFile(file, QByteArray(10000, 'q') + "quillaby");
    const QString missing = dir_.filePath("missing.iso");
    // Texts outside any code page, and longer than a driver sends as a
    // plain string (127 UTF-16 units, 254 bytes): stored, compared and read
    // back whole.
    const QString type = invented::Name(invented::kAtelierZh, invented::kDeveloperTools);
    const QString name = invented::Name("Setup Tool 1.2", invented::kGuildJa) + "; \"" +
                         invented::kGuild + "\" " + QString(150, QChar(0x4E2D));

    // The file that cannot be read is reported; the other is published all the same.
    const Run publish = Cli({"publish", "--type", type, "--name", name, "--lcid", "1041",
                             "--connection", server.Connection(), file, missing});
    QCOMPARE(publish.exitCode, 1);
    QVERIFY2(publish.err.contains("missing.iso"), qPrintable(publish.err));
    QVERIFY2(publish.out.contains("item 1: "), qPrintable(publish.out));

    const Run hash = Cli({"hash", file});
    CLI_OK(hash);
    const QStringList h = hash.out.split(' ');
    QVERIFY(h.size() >= 4);

    const QJsonObject c = DownloadedCatalogue(server.Connection(), dir_.filePath(backend + ".db"));
    const QJsonArray items = c["items"].toArray();
    QCOMPARE(items.size(), 1);
    const QJsonObject i = items[0].toObject();
    QCOMPARE(i["SHA1"].toString(), h[0]);
    QCOMPARE(i["ISOCRC"].toString(), h[1]);
    QCOMPARE(i["FileID"].toString(), h[2]);
    QCOMPARE(i["FileSize"].toString(), h[3]);
    QCOMPARE(i["FileName"].toString(), QStringLiteral("Setup Tool 1.2.exe"));
    QCOMPARE(i["DetailsName"].toString(), QStringLiteral("Setup Tool 1.2"));
    QCOMPARE(i["LCID"].toInt(), 1041);
    QCOMPARE(i["ProductType"].toString(), type);
    QCOMPARE(i["ProductName"].toString(), name);

    // Publishing again under the same names adds the item only.
    CLI_OK(Cli(
        {"publish", "--type", type, "--name", name, "--connection", server.Connection(), file}));
    const QJsonObject again =
        DownloadedCatalogue(server.Connection(), dir_.filePath(backend + "-2.db"));
    QCOMPARE(again["items"].toArray().size(), 2);
    QCOMPARE(again["productTypes"].toArray().size(), 1);
    QCOMPARE(again["productNames"].toArray().size(), 1);
    QVERIFY(again["databaseUpdate"].toDouble() >= c["databaseUpdate"].toDouble());
}

void TestCliServer::submitSendsOnlyUnknownFiles() {
    QFETCH(QString, backend);
    SKIP_UNLESS_AVAILABLE(backend);
    const TestServer server(backend);
    server.AddType(1, "Servers");
    server.AddName(1, 1, invented::kSkylaneServer);
    const TestServer::ItemRow known;
    server.AddItem(known);

    const auto line = [](const QString& values) { return SubmitVerify(values) + ',' + values; };
    const QString knownValues =
        QStringList{known.sha1, known.isoCrc, known.fileId, known.fileSize}.join(',');
    const QString unknownValues = QStringLiteral(
        "0123456789ABCDEF0123456789ABCDEF01234567,89ABCDEF,0123456789ABCDEF0123456789ABCDEF,77");
    const QString list = dir_.filePath(backend + "-Submit.list");
    WriteFile(list, (line(knownValues) + "\r\n" + line(unknownValues) + "\r\n").toLatin1());

    const Run submit = Cli({"submit", "--list", list, "--connection", server.Connection()});
    CLI_OK(submit);
    QVERIFY2(submit.out.contains(known.sha1 + " known item\n"), qPrintable(submit.out));
    QVERIFY2(submit.out.contains("0123456789ABCDEF0123456789ABCDEF01234567 submitted\n"),
             qPrintable(submit.out));
    QVERIFY(!QFile::exists(list));

    const QString row =
        QString(unknownValues).replace(',', ' ') + ' ' + SubmitVerify(unknownValues);
    Run rows = Cli({"submissions", "--connection", server.Connection()});
    CLI_OK(rows);
    QStringList lines = rows.out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].startsWith(row + ' '), qPrintable(lines[0]));

    // The same file again is known to the server already.
    WriteFile(list, (line(unknownValues) + "\r\n").toLatin1());
    const Run resubmit = Cli({"submit", "--list", list, "--connection", server.Connection()});
    CLI_OK(resubmit);
    QVERIFY2(resubmit.out.contains(" submitted before\n"), qPrintable(resubmit.out));
    rows = Cli({"submissions", "--connection", server.Connection()});
    QCOMPARE(rows.out.split('\n', Qt::SkipEmptyParts).size(), 1);
}

void TestCliServer::formatChangeFailsCheckButDownloads() {
    const TestServer server("sqlite");
    server.Exec("update \"Info\" set \"DatabaseVersion\"=?", {"1.0.0.13"});
    const Run check = Cli({"check", "--connection", server.Connection()});
    QCOMPARE(check.exitCode, 1);
    QVERIFY2(check.out.contains("\n101 ") && check.out.contains("1.0.0.13"), qPrintable(check.out));

    const QString cache = dir_.filePath("format.db");
    const Run download = Cli({"download", "--cache", cache, "--connection", server.Connection()});
    CLI_OK(download);
    QVERIFY2(download.err.contains("warning"), qPrintable(download.err));
    QVERIFY(QFile::exists(cache));
}

// Every date the maintainers' commands write is UTC, whatever the server's
// own zone (the test command's PostgreSQL runs in Asia/Shanghai), and the
// catalogue's update date never goes back.
void TestCliServer::datesAreUtcAndNeverGoBack() {
    QFETCH(QString, backend);
    SKIP_UNLESS_AVAILABLE(backend);
    const TestServer server(backend, /*withSchema=*/false);
    CLI_OK(Cli({"init", "--connection", server.Connection()}));
    const auto updateDate = [&] {
        ServerConnection c(server.Connection());
        const std::optional<QVariant> v = c.FirstValue(sql::SelectDatabaseUpdate(c.Dialect()));
        return v ? DateTimeFromOleDate(OleDateOf(*v).value_or(0)) : QDateTime();
    };
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QDateTime initialised = updateDate();
    QVERIFY2(qAbs(initialised.secsTo(now)) < 120, qPrintable(initialised.toString(Qt::ISODate)));

    const QString file = dir_.filePath("dated-" + backend + ".bin");
    WriteFile(file, "dated");
    CLI_OK(
        Cli({"publish", "--type", "T", "--name", "N", "--connection", server.Connection(), file}));
    const QDateTime published = updateDate();
    QVERIFY(published >= initialised);
    QVERIFY(qAbs(published.secsTo(QDateTime::currentDateTimeUtc())) < 120);
    const QJsonObject c =
        DownloadedCatalogue(server.Connection(), dir_.filePath("dated-" + backend + ".db"));
    const QDateTime posted = DateTimeFromOleDate(c["items"][0]["DatePosted"].toDouble());
    QVERIFY2(qAbs(posted.secsTo(now)) < 120, qPrintable(posted.toString(Qt::ISODate)));

    // A date ahead of this clock (another machine's, say) still moves forward.
    const QDateTime ahead = QDateTime(now.date().addDays(1), QTime(12, 0), Qt::UTC);
    {
        ServerConnection s(server.Connection());
        s.Run(sql::SetDatabaseUpdate(s.Dialect()), {sql::DateTimeValue(ahead)});
    }
    CLI_OK(
        Cli({"publish", "--type", "T", "--name", "N", "--connection", server.Connection(), file}));
    QCOMPARE(updateDate(), ahead.addSecs(1));
}

// A data source of the system's ODBC configuration (ODBCINI), over the test
// command's PostgreSQL through its ODBC driver, with a user whose password
// holds the characters a connection string must brace.
void TestCliServer::dataSourceConnects() {
    const QString odbc = qEnvironmentVariable("QUILLABY_TEST_ODBC");
    if (odbc.isEmpty())
        QSKIP("no PostgreSQL ODBC driver in this run");
    const TestServer server("postgresql");
    const auto field = [](const QString& text, const QString& key) {
        const QRegularExpressionMatch m =
            QRegularExpression(key + "=([^;]*)", QRegularExpression::CaseInsensitiveOption)
                .match(text);
        return m.captured(1);
    };
    const QString password = "p;a}s{s w";
    const QString role = QStringLiteral("qdsn_%1").arg(QCoreApplication::applicationPid());
    {
        ServerConnection admin(server.Connection());
        admin.Run(QStringLiteral("create role %1 login password '%2'")
                      .arg(role, QString(password).replace("'", "''")));
        admin.Run(QStringLiteral("grant select on all tables in schema public to %1").arg(role));
    }
    const QString ini = dir_.filePath("odbc.ini");
    WriteFile(ini, QStringLiteral("[Quillaby Test]\nDriver=%1\nServername=%2\nPort=%3\n"
                                  "Database=%4\n")
                       .arg(field(odbc, "Driver"), field(odbc, "Server"), field(odbc, "Port"),
                            field(server.Connection(), "database"))
                       .toUtf8());
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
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
        ServerConnection admin(server.Connection());
        admin.Run(QStringLiteral("revoke all on all tables in schema public from %1").arg(role));
        admin.Run(QStringLiteral("drop role %1").arg(role));
    }
    QVERIFY2(p.exitCode() == 0, qPrintable(out + err));
    QVERIFY2(out.contains("100 finished"), qPrintable(out));
    QVERIFY(!err.contains("p;a") && !out.contains("p;a"));
}

void TestCliServer::failedDownloadKeepsPreviousCache_data() {
    QTest::addColumn<bool>("diskFull"); // else a table is gone from the server
    QTest::newRow("table gone") << false;
    // No room left on the disk: the failure carries the system's reason.
    QTest::newRow("disk full") << true;
}

void TestCliServer::failedDownloadKeepsPreviousCache() {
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

// A list in a folder that cannot be written: every line reaches the server,
// but the file cannot shrink nor go, and the tool says so instead of
// reporting it removed. The folder is a tmpfs mounted read-only, so that the
// test holds for root too; without the right to mount it is skipped.
void TestCliServer::readOnlyFolderKeepsTheListFile() {
    const QString folder = dir_.filePath("read-only");
    QVERIFY(QDir().mkpath(folder));
    if (QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=1m", "tmpfs", folder}) != 0)
        QSKIP("cannot mount a tmpfs here");
    const auto unmount = qScopeGuard([&] { QProcess::execute("umount", {folder}); });
    const TestServer server("sqlite");
    const QString values = QStringLiteral(
        "0123456789ABCDEF0123456789ABCDEF01234567,89ABCDEF,0123456789ABCDEF0123456789ABCDEF,78");
    const QByteArray content = (SubmitVerify(values) + ',' + values + "\r\n").toLatin1();
    const QString list = folder + "/Submit.list";
    WriteFile(list, content);
    QCOMPARE(QProcess::execute("mount", {"-o", "remount,ro", folder}), 0);

    const Run submit = Cli({"submit", "--list", list, "--connection", server.Connection()});
    QCOMPARE(submit.exitCode, 1);
    QVERIFY2(submit.err.contains("Read-only file system"), qPrintable(Describe(submit)));
    QVERIFY2(submit.out.contains("kept") && !submit.out.contains("removed"),
             qPrintable(Describe(submit)));
    QCOMPARE(ReadFile(list), content);
    const Run rows = Cli({"submissions", "--connection", server.Connection()});
    QVERIFY2(rows.out.contains("0123456789ABCDEF0123456789ABCDEF01234567"), qPrintable(rows.out));

    // A line that does not verify cannot be set aside there either: the tool
    // says so and why, and never that it was.
    const QByteArray unverified = "0000000000000000000000000000000000000000," + values.toLatin1();
    const QString other = folder + "/Other.list";
    QCOMPARE(QProcess::execute("mount", {"-o", "remount,rw", folder}), 0);
    WriteFile(other, unverified + "\r\n");
    QCOMPARE(QProcess::execute("mount", {"-o", "remount,ro", folder}), 0);
    const Run aside = Cli({"submit", "--list", other, "--connection", server.Connection()});
    QCOMPARE(aside.exitCode, 1);
    QVERIFY2(aside.out.contains("not set aside, still first in " + other.toUtf8()) &&
                 aside.out.contains("Read-only file system") &&
                 !aside.out.contains(" set aside in "),
             qPrintable(Describe(aside)));
    QCOMPARE(ReadFile(other), unverified + "\r\n");
}

// A file name that is not valid UTF-8 reaches the tool as bytes: the file is
// read by them, not by a decoded copy that names no file.
void TestCliServer::publishReadsNamesAsBytes() {
    const TestServer server("sqlite");
    const QByteArray file = QFile::encodeName(dir_.path()) + "/odd\xff.iso";
    const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, "abc", 3), ssize_t(3));
    ::close(fd);
    // The temporary folder's clean-up cannot spell this name.
    const auto remove = qScopeGuard([&] { ::unlink(file.constData()); });
    QProcess p;
    p.start("/bin/sh", {"-c",
                        "exec \"$0\" publish --type T --name N --connection \"$1\" "
                        "\"$2/$(printf 'odd\\377.iso')\"",
                        CliPath(), server.Connection(), dir_.path()});
    QVERIFY(p.waitForFinished(30000));
    const QByteArray err = p.readAllStandardError();
    QVERIFY2(p.exitCode() == 0, err.constData());
    // SHA-1 of "abc" (FIPS 180).
    QVERIFY(p.readAllStandardOutput().contains("A9993E364706816ABA3E25717850C26C9CD0D89D"));
}

void TestCliServer::failedSubmitKeepsTheList() {
    const TestServer server("sqlite");
    server.Exec("drop table \"SubmitFile\"");
    const QString values = QStringLiteral(
        "0123456789ABCDEF0123456789ABCDEF01234567,89ABCDEF,0123456789ABCDEF0123456789ABCDEF,77");
    const QByteArray content = (SubmitVerify(values) + ',' + values + "\r\n").toLatin1();
    const QString list = dir_.filePath("kept-Submit.list");
    WriteFile(list, content);

    const Run submit = Cli({"submit", "--list", list, "--connection", server.Connection()});
    QCOMPARE(submit.exitCode, 1);
    QVERIFY2(submit.err.contains("SubmitFile") && submit.err.contains("1 line left"),
             qPrintable(submit.err));
    QCOMPARE(ReadFile(list), content);
}

// Two programs on one Submit.list: identify, or the window, appends the
// files it did not find while submit works through the list and rewrites
// it. Every line either reaches the server or stays in the list, round after
// round.
void TestCliServer::linesAddedDuringASubmissionAreKept() {
    const TestServer server("sqlite");
    const QString cache = dir_.filePath("race.db");
    CLI_OK(Cli({"download", "--cache", cache, "--connection", server.Connection()}));
    const QString list = dir_.filePath("race-Submit.list");
    int files = 0, listed = 0;
    for (int round = 0; round < 4; ++round) {
        QByteArray content;
        for (int i = 0; i < 4000; ++i, ++listed) {
            const QString values = QStringLiteral("%1,89ABCDEF,0123456789ABCDEF0123456789ABCDEF,%2")
                                       .arg(listed, 40, 16, QChar('0'))
                                       .arg(1000 + listed)
                                       .toUpper();
            content += (SubmitVerify(values) + ',' + values + "\r\n").toLatin1();
        }
        WriteFile(list, content);
        QProcess submit;
        submit.setProcessEnvironment(CliEnvironment());
        submit.start(CliPath(), {"submit", "--list", list, "--connection", server.Connection()});
        QVERIFY(submit.waitForStarted());
        if (round % 2 == 0) {
            // Ten runs of identify, four new files each, while the submission goes on.
            for (int run = 0; run < 10; ++run) {
                QStringList paths;
                for (int f = 0; f < 4; ++f, ++files) {
                    paths << dir_.filePath(QStringLiteral("race-%1.bin").arg(files));
                    WriteFile(paths.last(), QByteArray::number(files) + " raced");
                }
                const Run identify =
                    Cli(QStringList{"identify", "--cache", cache, "--submit-list", list} + paths);
                QVERIFY2(identify.exitCode == 1, qPrintable(Describe(identify))); // not found
            }
        } else {
            // The window's way: the list read once, a line added as each file is hashed.
            SubmitList window(list);
            QVERIFY(window.LoadSubmitList());
            for (int f = 0; f < 40; ++f, ++files) {
                QString error;
                QVERIFY2(window.AddSubmitLine(
                             QStringLiteral("%1,0000ABCD,%2,%3")
                                 .arg(QString::number(files, 16).rightJustified(40, 'F').toUpper(),
                                      QString(32, 'E'))
                                 .arg(files),
                             &error),
                         qPrintable(error));
                QThread::msleep(5);
            }
        }
        QVERIFY(submit.waitForFinished(120000));
        QVERIFY2(submit.exitCode() == 0, submit.readAllStandardError().constData());
        // What the race left in the list goes now.
        if (QFile::exists(list))
            CLI_OK(Cli({"submit", "--list", list, "--connection", server.Connection()}));
        QVERIFY(!QFile::exists(list));
        ServerConnection c(server.Connection());
        QSqlQuery q = c.Run(QStringLiteral("select count(*) from \"SubmitFile\""));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), listed + files);
    }
}

void TestCliServer::failures_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message"); // expected in stderr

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
    QTest::newRow("misspelt field")
        << QStringList{"submissions", "--connection", "driver=sqlite;database=x;pasword=SECRETPW"}
        << 1 << "field 3 is not a field of driver=sqlite";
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
    QVERIFY2(r.exitCode == exitCode, qPrintable(Describe(r)));
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QVERIFY2(!r.err.contains("SECRETPW") && !r.out.contains("SECRETPW"), qPrintable(r.err));
}

QTEST_GUILESS_MAIN(TestCliServer)
#include "test_cli_server.moc"
