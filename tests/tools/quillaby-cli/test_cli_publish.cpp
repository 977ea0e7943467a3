// quillaby-cli publish, run as a process against fresh databases on every
// backend this run can reach.

#include "cli_server_test_fixture.h"

class TestCliPublish : public CliServerTest {
    Q_OBJECT

private slots:
    void publishedFileMatchesItsHash_data() { AddBackendRows(); }
    void publishedFileMatchesItsHash();
    void datesAreUtcAndNeverGoBack_data() { AddBackendRows(); }
    void datesAreUtcAndNeverGoBack();
    void publishReadsNamesAsBytes();
};

void TestCliPublish::publishedFileMatchesItsHash() {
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

// Every date the maintainers' commands write is UTC, whatever the server's
// own zone (the test command's PostgreSQL runs in Asia/Shanghai), and the
// catalogue's update date never goes back.
void TestCliPublish::datesAreUtcAndNeverGoBack() {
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

// A file name that is not valid UTF-8 reaches the tool as bytes: the file is
// read by them, not by a decoded copy that names no file.
void TestCliPublish::publishReadsNamesAsBytes() {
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

QTEST_GUILESS_MAIN(TestCliPublish)
#include "test_cli_publish.moc"
