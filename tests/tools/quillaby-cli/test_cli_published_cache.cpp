// The catalogue published as a cache file on the test run's nginx:
// `publish-cache` writes and records it, `download` takes it in place of the
// rows when it is the server's current catalogue, and reads the rows again,
// saying why, whenever the file is missing, different, cut or slow.

#include "support/cli_runner.h"
#include "support/test_server.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <sys/types.h>

namespace {

#define CLI_OK(run)                                                                                \
    do {                                                                                           \
        const CliRun& run_ = (run);                                                                \
        QVERIFY2(run_.exitCode == 0, qPrintable(Describe(run_)));                                  \
    } while (false)

// The catalogue in a cache file, as JSON, for comparing two of them.
QJsonObject Dump(const QString& cache) {
    return QJsonDocument::fromJson(RunCli({"cache-dump", cache}).out).object();
}

QString PublishedName(const CliRun& publish) {
    static const QRegularExpression wrote(QStringLiteral("wrote .*/([0-9a-f]{64}\\.db):"));
    return wrote.match(publish.Out()).captured(1);
}

// Stops nginx, master and worker, until it goes out of scope.
class FrozenWebServer {
public:
    FrozenWebServer() : group_(pid_t(qEnvironmentVariableIntValue("QUILLABY_TEST_NGINX_PID"))) {
        ::kill(-group_, SIGSTOP);
    }
    ~FrozenWebServer() { ::kill(-group_, SIGCONT); }

private:
    pid_t group_;
};

} // namespace

class TestCliPublishedCache : public QObject {
    Q_OBJECT
private slots:
    void init();
    void clientTakesThePublishedFile_data();
    void clientTakesThePublishedFile();
    void clientFallsBackToTheRows_data();
    void clientFallsBackToTheRows();
    void noFileForAnotherCatalogue();
    void badAddressIsRefused();

private:
    // A catalogue of a few items on `backend`, published into a folder of the
    // web server's own; returns the publish run.
    CliRun Publish(const TestServer& server, const QString& base = QString());
    QString Folder() const {
        return QDir(qEnvironmentVariable("QUILLABY_TEST_WWW")).filePath(folder_);
    }

    QTemporaryDir dir_;
    QString folder_;
};

void TestCliPublishedCache::init() {
    if (qEnvironmentVariableIsEmpty("QUILLABY_TEST_HTTP"))
        QSKIP("no web server in this run (QUILLABY_TEST_HTTP)");
    static int serial = 0;
    folder_ =
        QStringLiteral("published-%1-%2").arg(QCoreApplication::applicationPid()).arg(serial++);
}

CliRun TestCliPublishedCache::Publish(const TestServer& server, const QString& base) {
    const CliRun demo = RunCli({"demo", "--items", "200", "--connection", server.Connection()});
    if (demo.exitCode != 0)
        return demo;
    const QString url =
        (base.isEmpty() ? qEnvironmentVariable("QUILLABY_TEST_HTTP") : base) + '/' + folder_;
    return RunCli(
        {"publish-cache", "--out", Folder(), "--url", url, "--connection", server.Connection()});
}

void TestCliPublishedCache::clientTakesThePublishedFile_data() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<bool>("https");
    QTest::newRow("sqlite, http") << "sqlite" << false;
    QTest::newRow("sqlite, https with the setting's authority") << "sqlite" << true;
    QTest::newRow("postgresql, http") << "postgresql" << false;
}

void TestCliPublishedCache::clientTakesThePublishedFile() {
    QFETCH(QString, backend);
    QFETCH(bool, https);
    if (!TestServer::Backends().contains(backend))
        QSKIP("no such server in this run");
    const TestServer server(backend, false);
    const CliRun publish =
        Publish(server, https ? qEnvironmentVariable("QUILLABY_TEST_HTTPS") : QString());
    CLI_OK(publish);
    QVERIFY2(publish.Out().contains("recorded "), qPrintable(publish.Out()));
    const QString name = PublishedName(publish);
    QVERIFY(QFile::exists(QDir(Folder()).filePath(name)));

    // The same catalogue gives the same file.
    const CliRun again =
        RunCli({"publish-cache", "--out", Folder(), "--connection", server.Connection()});
    CLI_OK(again);
    QCOMPARE(PublishedName(again), name);
    QCOMPARE(QDir(Folder()).entryList(QDir::Files).size(), 1);

    const QString client =
        server.Connection() + (https ? ";cafile=" + qEnvironmentVariable("QUILLABY_TEST_CA") : "");
    const QString cache = dir_.filePath(folder_ + ".db");
    const CliRun download = RunCli({"download", "--cache", cache, "--connection", client});
    CLI_OK(download);
    QVERIFY2(download.Out().contains("published file taken (") && download.Out().contains(name),
             qPrintable(download.Out()));
    QFile published(QDir(Folder()).filePath(name)), taken(cache);
    QVERIFY(published.open(QIODevice::ReadOnly) && taken.open(QIODevice::ReadOnly));
    QCOMPARE(taken.readAll(), published.readAll());
}

void TestCliPublishedCache::clientFallsBackToTheRows_data() {
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << "remove"
                             << "404";
    QTest::newRow("different, same size") << "flip"
                                          << "SHA-256";
    QTest::newRow("cut") << "cut"
                         << "bytes, not";
    QTest::newRow("grown") << "grow"
                           << "bytes";
    QTest::newRow("server stopped answering") << "freeze"
                                              << "Nothing came from";
    QTest::newRow("https without the authority") << "untrusted"
                                                 << "certificate";
    // Files whose row matches them, as a mistaken publish or a broken mirror
    // would leave: checked as a load checks them before they replace anything.
    QTest::newRow("recorded, not zlib") << "recorded garbage"
                                        << "not a catalogue this client can load";
    QTest::newRow("recorded, stream cut") << "recorded cut"
                                          << "not a catalogue this client can load";
    QTest::newRow("recorded, inflates beyond the limits") << "recorded bomb"
                                                          << "not a catalogue this client can load";
}

// Whatever is wrong with the file, the client gets the catalogue from the
// rows, the same catalogue the file should have held, and says why.
void TestCliPublishedCache::clientFallsBackToTheRows() {
    QFETCH(QString, damage);
    QFETCH(QString, reason);
    const TestServer server("sqlite", false);
    const CliRun publish = Publish(
        server, damage == "untrusted" ? qEnvironmentVariable("QUILLABY_TEST_HTTPS") : QString());
    CLI_OK(publish);
    const QString file = QDir(Folder()).filePath(PublishedName(publish));
    const QString rows = dir_.filePath(folder_ + "-rows.db");
    QVERIFY(QFile::copy(file, rows));
    QFile f(file);
    if (damage == "remove") {
        QVERIFY(f.remove());
    } else if (damage == "flip") {
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.seek(f.size() / 2));
        const char byte = f.peek(1).at(0);
        QVERIFY(f.write(QByteArray(1, char(byte ^ 0x20))) == 1);
    } else if (damage == "cut") {
        QVERIFY(f.resize(f.size() / 2));
    } else if (damage == "grow") {
        QVERIFY(f.open(QIODevice::Append));
        QVERIFY(f.write("more") == 4);
    } else if (damage.startsWith("recorded")) {
        QByteArray bytes;
        if (damage == "recorded garbage") {
            bytes = QByteArray(4096, 'x');
        } else if (damage == "recorded cut") {
            QVERIFY(f.open(QIODevice::ReadOnly));
            bytes = f.readAll().left(int(f.size() / 2));
            f.close();
        } else {
            // 64 MB of zeros: a few kilobytes of zlib stream (qCompress puts
            // the length first).
            bytes = qCompress(QByteArray(64 << 20, '\0'), 9).mid(4);
        }
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(f.write(bytes) == bytes.size());
        server.Exec("update \"PublishedCache\" set \"FileSize\"=?, \"SHA256\"=?",
                    {qlonglong(bytes.size()),
                     QString::fromLatin1(
                         QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex())});
    }
    f.close();

    const QString client = server.Connection() + ";timeout=2";
    const QString cache = dir_.filePath(folder_ + ".db");
    CliRun download;
    QElapsedTimer took;
    took.start();
    if (damage == "freeze") {
        const FrozenWebServer frozen;
        download = RunCli({"download", "--cache", cache, "--connection", client});
    } else {
        download = RunCli({"download", "--cache", cache, "--connection", client});
    }
    CLI_OK(download);
    QVERIFY2(took.elapsed() < 20000, qPrintable(QString::number(took.elapsed())));
    QVERIFY2(download.Out().contains("published file not used, rows read instead: ") &&
                 download.Out().contains(reason),
             qPrintable(download.Out()));
    QVERIFY2(download.Out().contains("items read (200)"), qPrintable(download.Out()));
    QCOMPARE(Dump(cache), Dump(rows));
}

// A row for an older catalogue (one changed since it was published) is
// passed over without a word; so is a server without the table at all.
void TestCliPublishedCache::noFileForAnotherCatalogue() {
    const TestServer server("sqlite", false);
    CLI_OK(Publish(server));
    QTemporaryFile added(dir_.filePath("added-XXXXXX.iso"));
    QVERIFY(added.open());
    added.write("a file published after the cache");
    added.close();
    CLI_OK(RunCli({"publish", "--type", "T", "--name", "N", "--connection", server.Connection(),
                   added.fileName()}));
    const QString cache = dir_.filePath(folder_ + ".db");
    const CliRun download =
        RunCli({"download", "--cache", cache, "--connection", server.Connection()});
    CLI_OK(download);
    QVERIFY2(download.Out().contains("items read (201)") &&
                 !download.Out().contains("published file"),
             qPrintable(download.Out()));

    server.Exec(R"(drop table "PublishedCache")");
    const CliRun older =
        RunCli({"download", "--cache", cache, "--connection", server.Connection()});
    CLI_OK(older);
    QVERIFY2(older.Out().contains("items read (201)") && !older.Out().contains("published file"),
             qPrintable(older.Out()));
}

void TestCliPublishedCache::badAddressIsRefused() {
    const TestServer server("sqlite");
    for (const char* url : {"file:///etc", "ftp://example.org/c", "not an address"}) {
        const CliRun run = RunCli({"publish-cache", "--out", Folder(), "--url", url, "--connection",
                                   server.Connection()});
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.Err().contains("--url must be an http:// or https:// address"),
                 qPrintable(Describe(run)));
    }
    // An address the column cannot hold whole with the file's name after it
    // is refused before anything is written, not cut.
    const QString longUrl = "https://example.org/" + QString(932 - 20, 'a');
    for (const QString& url : {longUrl, longUrl + 'a'}) {
        const CliRun run = RunCli({"publish-cache", "--out", Folder(), "--url", url, "--connection",
                                   server.Connection()});
        if (url == longUrl) {
            QVERIFY2(run.exitCode == 0, qPrintable(Describe(run)));
        } else {
            QCOMPARE(run.exitCode, 2);
            QVERIFY2(run.Err().contains("--url is 933 characters long; with the file's name "
                                        "after it the server keeps at most 932"),
                     qPrintable(Describe(run)));
        }
    }
}

QTEST_GUILESS_MAIN(TestCliPublishedCache)
#include "test_cli_published_cache.moc"
