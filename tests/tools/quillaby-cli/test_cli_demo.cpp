// quillaby-cli demo, run as a process against fresh databases on every
// backend this run can reach.

#include "cli_server_test_fixture.h"

class TestCliDemo : public CliServerTest {
    Q_OBJECT

private slots:
    void demoCatalogueDownloads_data() { AddBackendRows(); }
    void demoCatalogueDownloads();
};

void TestCliDemo::demoCatalogueDownloads() {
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

QTEST_GUILESS_MAIN(TestCliDemo)
#include "test_cli_demo.moc"
