/*
 * Runs the catalogue download on a worker thread against a test server, for each backend the run
 * offers, then reads back the cache file it leaves and compares it with the rows that were put in.
 * A test fills the server first, builds a DownloadFixture on its connection, calls Run and only
 * then opens the cache. Tests of failure put a known file at the cache path beforehand and expect
 * the same bytes afterwards. The date test also runs the update check, so that one date is
 * followed from the server through the check and the download into the cache header.
 */
#include "browser/item_texts.h"
#include "catalogue/cache_reader.h"
#include "catalogue/server/connection/selected_rows.h"
#include "catalogue/server/connection/server_connection.h"
#include "catalogue/server/connection/server_values.h"
#include "catalogue/server/maintenance/maintainer_statements.h"
#include "catalogue/server/sql/statement_parts.h"
#include "catalogue/server/workers/catalogue_download.h"
#include "catalogue/server/workers/update_check.h"
#include "invented_catalogue.h"
#include "support/file_size_limit.h"
#include "support/report_recorder.h"
#include "support/test_server.h"

#include <QFile>
#include <QtTest>
#include <ctime>
#include <thread>

namespace {

// The tests compare this only as bytes and never read it as a cache, so it need not be in the
// cache's format.
constexpr char kPreviousCache[] = "previous cache";

// What one run reported. An entry of codes belongs to the entry of details at the same index,
// except for a -1 that Run may add to codes alone.
struct DownloadRun {
    QList<int> codes;
    QList<qintptr> details;
    QString failure;
    // Taken after the worker has ended: the downloaded catalogue is expected in the cache file,
    // not in the lists handed to the worker.
    bool listsEmpty = false;
};

// Owns all that the worker reaches by pointer apart from the locals of Run. It can be run more
// than once: a later run replaces the cache at the same path, as emptyCatalogue relies on.
class DownloadFixture {
public:
    explicit DownloadFixture(const QString& connection) {
        info.SetUp(dir.path(), connection);
        info.ServerDatabaseVersion.Parse("1.0.0.12");
        // Set by hand because no update check runs here; the download copies it into the cache
        // header. It counts days, with the time as a fraction: 40368.5 is noon on 9 July 2010.
        info.ServerDatabaseUpdate = 40368.5;
        info.ApplicationUpdateLink = "https://example.org/get";
        info.HelpLink = "https://example.org/help";
    }

    // Starts the worker, waits for its final report, joins it and only then gathers the results,
    // so nothing is read while the worker may still write.
    DownloadRun Run() {
        DownloadRun run;
        std::atomic<bool> active{true};
        bool activeAtLastReport = false;
        // Clear by the time the last report is handled.
        ReportRecorder recorder([&](const WorkerReport& r) {
            // The flag is sampled inside the handler. Looked at only after join(), a worker that
            // clears it too late, after its last report, would pass as well.
            if (r.code == CodeFinished || r.code == CodeFailed)
                activeAtLastReport = active.load();
        });
        CatalogueDownloadParams p;
        p.info = &info;
        p.lists = {&types, &names, &itemCount, &languages};
        p.sink = recorder.Sink();
        p.active = &active;
        p.failureReason = &run.failure;
        // The lambda copies p, but the pointers in it still lead to run, active and the fixture;
        // the join() below keeps these alive for as long as the thread uses them.
        std::thread worker([p] { CatalogueDownloadThread(p); });
        // Either ending stops the wait, so a failed download returns at once with its reason
        // instead of holding the test up.
        recorder.WaitFor({CodeFinished, CodeFailed});
        worker.join();
        run.codes = recorder.Codes();
        run.details = recorder.Details();
        run.listsEmpty =
            types.Count() == 0 && names.Count() == 0 && itemCount == 0 && languages.Count() == 0;
        // -1 is no code of the worker's. As the last entry it breaks each check the tests make on
        // codes, whether on the whole list, on last() or on endsWith(100), so no test has to look
        // at the flag itself.
        if (activeAtLastReport || active.load())
            run.codes << -1;
        return run;
    }

    // A cache from an earlier download, which a failed one must leave alone.
    bool WritePreviousCache() const {
        // The file closes when old goes out of scope, so the bytes are written out before a
        // download starts.
        QFile old(info.LocalCachePath);
        return old.open(QIODevice::WriteOnly) && old.write(kPreviousCache) > 0;
    }
    QByteArray CacheBytes() const {
        QFile cache(info.LocalCachePath);
        // A missing file gives an empty array, which differs from kPreviousCache: a cache that was
        // deleted fails the comparison just as a changed one does.
        return cache.open(QIODevice::ReadOnly) ? cache.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    Info info;
    ProductTypes types;
    ProductNames names;
    quint32 itemCount = 0;
    LocalNames languages;
};

// Keeps the order of the cache, so that tests can check the sorting by index.
QList<ItemDetails> ItemsOf(CatalogueCache& cache) {
    QList<ItemDetails> out;
    cache.items.ForEach([&](const ItemRecord& i) { out << i.Details(); });
    return out;
}

// One type, one name and `count` items of it, "Item 000001" onwards.
void AddItems(TestServer& server, quint32 count) {
    server.AddType(1, "T");
    server.AddName(1, 1, "N");
    QList<TestServer::ItemRow> rows;
    for (quint32 id = 1; id <= count; ++id) {
        TestServer::ItemRow row;
        row.id = id;
        // Padded to six digits so that order by name is also order by ID; unpadded, "Item 10"
        // would sort before "Item 2".
        row.detailsName = QString("Item %1").arg(id, 6, 10, QLatin1Char('0'));
        rows << row;
    }
    server.AddItems(rows);
}

// The process's local time zone for one scope, as a user's TZ sets it.
class LocalZone {
public:
    // The old value is saved before Set changes it. TZ belongs to the whole process, so the zone
    // also holds for worker threads started within the scope.
    explicit LocalZone(const QByteArray& zone) : old_(qgetenv("TZ")) { Set(zone); }
    ~LocalZone() { Set(old_); }

private:
    static void Set(const QByteArray& zone) {
        // qgetenv gives an empty array for a variable that is not set, so restoring an empty value
        // means removing TZ.
        if (zone.isEmpty())
            qunsetenv("TZ");
        else
            qputenv("TZ", zone);
        // The C library keeps the zone it has read; this makes it read TZ again, on entering the
        // scope and on leaving it.
        tzset();
    }
    QByteArray old_;
};

// The server's DatabaseUpdate as the update check reads it.
std::optional<double> CheckedDatabaseUpdate(const QString& connection) {
    Info info;
    info.SetUp(QDir::tempPath(), connection);
    std::atomic<bool> active{true};
    ReportRecorder recorder;
    UpdateCheckParams p{&info, recorder.Sink(), &active, nullptr};
    std::thread worker([p] { UpdateCheckThread(p); });
    // A changed catalogue format ends the check too; without that code here, the wait would go on
    // after the worker had finished.
    recorder.WaitFor({CodeFinished, CodeFailed, CodeCatalogueFormatChanged});
    worker.join();
    // last() must not be called on an empty list, hence the first test. Any ending but
    // CodeFinished gives no value, so a caller cannot mistake an unset date for the server's.
    if (recorder.Codes().isEmpty() || recorder.Codes().last() != CodeFinished)
        return std::nullopt;
    return info.ServerDatabaseUpdate;
}

} // namespace

class TestCatalogueDownload : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void downloadsIntoCache_data();
    void downloadsIntoCache();
    void nullOutsideFileIdFails_data();
    void nullOutsideFileIdFails();
    void emptyCatalogue_data();
    void emptyCatalogue();
    void wallTimesWhateverTheZone_data();
    void wallTimesWhateverTheZone();
    void itemsInPiecesAllArrive_data();
    void itemsInPiecesAllArrive();
    void unreachableServerKeepsCache();
    void rowFailingPartWayKeepsCache();
    void fullDiskKeepsCache();
};

void TestCatalogueDownload::initTestCase() {
    // Language names come from the system locale; the order below is English.
    qputenv("LC_ALL", "en_US.UTF-8");
}

void TestCatalogueDownload::downloadsIntoCache_data() {
    QTest::addColumn<QString>("backend");
    for (const QString& b : TestServer::Backends())
        QTest::newRow(qPrintable(b)) << b;
}

void TestCatalogueDownload::downloadsIntoCache() {
    QFETCH(QString, backend);
    TestServer server(backend);
    // Holds accents, quotes, a semicolon, a bar, Chinese and a symbol, so a fault in quoting or
    // encoding on the way to the cache shows. It serves as a type's name and as an item's.
    const QString odd = QString::fromUtf8("Ünïcødé \"quoted\"; a|b 中文 ✓");
    server.AddType(7, odd);
    // Added after type 7 but expected first in the cache, so the order checked below cannot come
    // from the order of insertion.
    server.AddType(3, "Applications");
    server.AddName(11, 7, QString::fromUtf8("名前"));
    server.AddName(12, 3, invented::kQuillo);
    // One row is reused for all four items, and a field that is not set again keeps its value.
    // Item 103 therefore has the FileID and FileSize given to item 102, which is why items[0] is
    // checked for that FileID below.
    TestServer::ItemRow row;
    row.id = 100;
    row.detailsName = "B item";
    row.typeId = 7;
    row.nameId = 11;
    row.lcid = 2052;
    server.AddItem(row);
    row.id = 101;
    row.detailsName = odd;
    row.fileId.clear(); // NULL on the server
    row.lcid = 0;
    row.typeId = 3;
    row.nameId = 12;
    server.AddItem(row);
    row.id = 102;
    row.detailsName = "C item";
    row.fileId = "A448017AAF21D8525FC10AE87AA6729D";
    row.fileSize = "12x4"; // not digits: kept as text, the list decides how to show it
    row.lcid = 1033;
    server.AddItem(row);
    row.id = 103;
    row.detailsName = "A item";
    row.lcid = 1031;
    server.AddItem(row);

    DownloadFixture f(server.Connection());
    const DownloadRun run = f.Run();
    // One report at the start, five of progress whose details count 1 to 5, and one at the end.
    // Comparing the whole list also rules out the -1 that Run adds.
    QCOMPARE(run.codes, (QList<int>{0, 50, 50, 50, 50, 50, 100}));
    QCOMPARE(run.details, (QList<qintptr>{0, 1, 2, 3, 4, 5, 0}));
    QVERIFY(run.listsEmpty);

    CatalogueCache cache = ReadCatalogueCacheFile(f.info.LocalCachePath);
    QCOMPARE(cache.Header.DatabaseVersion.Text(), QString("1.0.0.12"));
    QCOMPARE(cache.Header.DatabaseUpdate, 40368.5);
    QCOMPARE(cache.Header.HelpLink, QString("https://example.org/help"));
    QCOMPARE(cache.productTypes.Count(), 2u);
    cache.productTypes.First();
    QCOMPARE(cache.productTypes.Current()->ProductType, QString("Applications"));
    const QList<ItemDetails> items = ItemsOf(cache);
    QCOMPARE(items.size(), 4);
    // Ordered by name; the joined names are copied into each item.
    QCOMPARE(items[0].DetailsName, QString("A item"));
    QCOMPARE(items[2].DetailsName, QString("C item"));
    QCOMPARE(items[2].FileSize, QString("12x4"));
    // The odd name comes last because its first letter, Ü, sorts after the plain A, B and C.
    const ItemDetails& unicode = items[3];
    QCOMPARE(unicode.DetailsName, odd);
    QCOMPARE(unicode.ID, 101u);
    QCOMPARE(unicode.ProductTypeID, 3u);
    QCOMPARE(unicode.ProductType, QString("Applications"));
    QCOMPARE(unicode.ProductName, QString(invented::kQuillo));
    QVERIFY(unicode.FileID.isEmpty());
    QCOMPARE(items[0].FileID, QString("A448017AAF21D8525FC10AE87AA6729D"));
    // No row here sets a posting time, so this is the one ItemRow starts with: 15:57 is minute 957
    // of 1440, about 0.6646 of a day.
    QCOMPARE(items[0].DatePosted, 40368.0 + (15 * 60 + 57) / 1440.0);
    // Every LCID but the lowest (0) gets a language, ordered by its name.
    QList<quint32> lcids;
    QStringList languageNames;
    cache.localNames.ForEach([&](const LocalNameDetails& l) {
        lcids << l.LCID;
        languageNames << l.LanguageName;
    });
    // Chinese, English, German: by name. Sorted by number, 1031 would come first.
    QCOMPARE(lcids, (QList<quint32>{2052, 1033, 1031}));
    QCOMPARE(languageNames.first(), QString("Chinese (China)"));
}

void TestCatalogueDownload::itemsInPiecesAllArrive_data() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<int>("count");
    // Only psqlODBC is read in pieces.
    if (!TestServer::Backends().contains(QStringLiteral("odbc")))
        QSKIP("no ODBC data source in this run");
    // The counts follow the constant, so they stay on the boundaries if it changes. A full piece
    // does not show by its size that nothing follows it, and 2 * piece + 1 leaves a single row for
    // the last one.
    const int piece = SelectedRows::kRowsPerPiece;
    QTest::newRow("one full piece") << QStringLiteral("odbc") << piece;
    QTest::newRow("two pieces and a row") << QStringLiteral("odbc") << 2 * piece + 1;
}

// Every item arrives once, in order, read through psqlODBC in a cursor's
// pieces, the last one full or short.
void TestCatalogueDownload::itemsInPiecesAllArrive() {
    QFETCH(QString, backend);
    QFETCH(int, count);
    TestServer server(backend);
    AddItems(server, quint32(count));
    DownloadFixture f(server.Connection());
    const DownloadRun run = f.Run();
    QVERIFY2(run.codes.endsWith(100), qPrintable(run.failure));
    CatalogueCache cache = ReadCatalogueCacheFile(f.info.LocalCachePath);
    QCOMPARE(cache.items.Count(), quint32(count));
    // Moves on only when the next ID turns up. With IDs 1, 3, 2 it would stop at 3 instead of 4,
    // so a gap or a swap shows; repeated items are caught by the count above.
    quint32 expected = 1;
    cache.items.ForEach([&](const ItemRecord& i) {
        if (i.ID() == expected)
            ++expected;
    });
    QCOMPARE(expected, quint32(count) + 1);
}

void TestCatalogueDownload::wallTimesWhateverTheZone_data() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("localGap"); // a wall time the zone skips
    for (const QString& b : TestServer::Backends()) {
        QTest::newRow(qPrintable(b + " in Berlin"))
            << b << QByteArray("Europe/Berlin") << QString("2026-03-29T02:30:00");
        QTest::newRow(qPrintable(b + " in New York"))
            << b << QByteArray("America/New_York") << QString("2026-03-08T02:30:00");
    }
}

// Catalogue dates are wall times with no zone: a time that the user's local
// zone skips in spring or passes twice in autumn is read, cached, shown and
// compared as stored.
void TestCatalogueDownload::wallTimesWhateverTheZone() {
    QFETCH(QString, backend);
    QFETCH(QByteArray, zone);
    QFETCH(QString, localGap);
    const LocalZone local(zone);
    // If the zone did not take effect, for example for lack of zone data, the dates below would
    // pass without testing anything. The test stops here instead.
    QVERIFY2(!QDateTime::fromString(localGap, Qt::ISODate).isValid(),
             "the zone is in effect: its gap holds no local time");

    struct Stored {
        QDateTime time;
        const char* shown;
    };
    // Built in UTC, which skips and repeats no hour, so the zone under test cannot shift the
    // test's own dates.
    const auto utc = [](int y, int m, int d, int h, int min) {
        return QDateTime(QDate(y, m, d), QTime(h, min, 0), Qt::UTC);
    };
    const QList<Stored> dates = {
        {utc(2026, 3, 29, 2, 30), "2026-03-29 02:30:00"},  // Berlin's gap
        {utc(2026, 10, 25, 2, 30), "2026-10-25 02:30:00"}, // Berlin's repeated hour
        {utc(2026, 3, 8, 2, 30), "2026-03-08 02:30:00"},   // New York's gap
        {utc(2026, 11, 1, 1, 30), "2026-11-01 01:30:00"},  // New York's repeated hour
    };
    TestServer server(backend);
    server.AddType(1, "T");
    server.AddName(1, 1, "N");
    for (int i = 0; i < dates.size(); ++i) {
        TestServer::ItemRow row;
        row.id = quint32(i + 1);
        row.detailsName = QString("Item %1").arg(i);
        row.posted = dates[i].time;
        server.AddItem(row);
    }
    server.SetDatabaseUpdate(dates[0].time);

    const std::optional<double> serverUpdate = CheckedDatabaseUpdate(server.Connection());
    QVERIFY(serverUpdate);
    QCOMPARE(FormatOleDateTime(*serverUpdate), QString(dates[0].shown));

    DownloadFixture f(server.Connection());
    // Replaces the fixture's fixed date with the one the check read, so the exact comparison of
    // the header below covers both workers.
    f.info.ServerDatabaseUpdate = *serverUpdate;
    const DownloadRun run = f.Run();
    QVERIFY2(run.codes.endsWith(100), qPrintable(run.failure));
    CatalogueCache cache = ReadCatalogueCacheFile(f.info.LocalCachePath);
    // The cached catalogue is as new as the server's: no update is offered.
    QCOMPARE(cache.Header.DatabaseUpdate, *serverUpdate);
    QStringList shown, lastUpdates;
    cache.items.ForEach([&](const ItemRecord& item) {
        shown << ItemRowText(item, ColDatePosted, DisplaySeparators());
        lastUpdates << FormatOleDateTime(item.Details().LastUpdate, DisplaySeparators());
    });
    QStringList expected;
    for (const Stored& date : dates)
        expected << QString(date.shown);
    QCOMPARE(shown, expected);
    // The rows are given only a posting time, and the same times are expected of LastUpdate.
    QCOMPARE(lastUpdates, expected);

    // A submission's time, which the server sets, is read back the same way.
    ServerConnection c(server.Connection());
    const SqlDialect d = c.Dialect();
    using namespace sql::part;
    // Written out here because the test needs a SubmitTime of its own choosing; the date still
    // goes through DateParam and DateTimeValue, in the form the dialect takes.
    c.Run(QString("insert into %1 (%2) values ('A', 'B', 'C', 'D', 'E', %3)")
              .arg(Id(d, "SubmitFile"),
                   Ids(d, {"SHA1", "ISOCRC", "FileID", "FileSize", "Verify", "SubmitTime"}),
                   DateParam(d)),
          {sql::DateTimeValue(dates[0].time)});
    QSqlQuery submissions = c.Run(sql::SelectSubmissions(d));
    QVERIFY(submissions.next());
    QCOMPARE(FormatOleDateTime(RowReader(submissions).Date("SubmitTime"), DisplaySeparators()),
             QString(dates[0].shown));
}

void TestCatalogueDownload::nullOutsideFileIdFails_data() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("value"); // as SQL
    for (const QString& b : TestServer::Backends()) {
        for (const char* column : {"DetailsName", "FileSize", "DatePosted", "LCID"})
            QTest::newRow(qPrintable(b + " " + column)) << b << QString(column) << "NULL";
        // Dates no catalogue cache holds: refused, not read as another date.
        QTest::newRow(qPrintable(b + " year 10000")) << b << "DatePosted"
                                                     << "'10000-01-01 00:00:00'";
        // SQLite has no date type and would just store this text, so the row is for servers that
        // parse it as a date.
        if (b != "sqlite")
            QTest::newRow(qPrintable(b + " a date BC")) << b << "LastUpdate"
                                                        << "'0044-03-15 00:00:00 BC'";
    }
}

void TestCatalogueDownload::nullOutsideFileIdFails() {
    QFETCH(QString, backend);
    QFETCH(QString, column);
    QFETCH(QString, value);
    TestServer server(backend);
    server.AddType(1, "T");
    server.AddName(1, 1, "N");
    server.AddItem({});
    // The item is stored whole and then spoilt in one column. The value goes in as SQL, so a date
    // brings its own quotes and NULL has none.
    server.Exec(QString("update \"Item\" set \"%1\"=%2").arg(column, value));
    DownloadFixture f(server.Connection());
    QVERIFY(f.WritePreviousCache());
    const DownloadRun run = f.Run();
    QCOMPARE(run.codes.last(), 1000);
    QVERIFY(!run.codes.contains(100));
    // The reason must name the column, or nobody could tell which value on the server to look at.
    QVERIFY2(run.failure.contains(column), qPrintable(run.failure));
    QCOMPARE(f.CacheBytes(), QByteArray(kPreviousCache));
}

void TestCatalogueDownload::emptyCatalogue_data() {
    downloadsIntoCache_data();
}

void TestCatalogueDownload::emptyCatalogue() {
    QFETCH(QString, backend);
    TestServer server(backend);
    server.AddType(1, "T");
    DownloadFixture f(server.Connection());
    // The same seven reports as for a full catalogue: a step with no rows is still reported.
    QCOMPARE(f.Run().codes, (QList<int>{0, 50, 50, 50, 50, 50, 100}));
    CatalogueCache cache = ReadCatalogueCacheFile(f.info.LocalCachePath);
    QCOMPARE(cache.items.Count(), 0u);
    QCOMPARE(cache.localNames.Count(), 0u);

    // Only multilingual items: no language entries either.
    TestServer::ItemRow row;
    row.lcid = 0;
    server.AddName(1, 1, "N");
    server.AddItem(row);
    // Second run of the same fixture, over the cache the first one wrote.
    QCOMPARE(f.Run().codes.last(), 100);
    CatalogueCache again = ReadCatalogueCacheFile(f.info.LocalCachePath);
    QCOMPARE(again.items.Count(), 1u);
    QCOMPARE(again.localNames.Count(), 0u);
}

void TestCatalogueDownload::unreachableServerKeepsCache() {
    DownloadFixture f(UnreachableConnection());
    const DownloadRun run = f.Run();
    // Fails before any progress is reported, and the next check makes sure that no cache file is
    // begun.
    QCOMPARE(run.codes, (QList<int>{0, 1000}));
    QVERIFY(!QFile::exists(f.info.LocalCachePath));
    QVERIFY(!run.failure.contains("NotShown42"));
}

// A result that breaks off after some rows (a dropped connection, a row the
// server cannot produce) must not pass for a shorter catalogue, nor leave
// the new file it was writing beside the old one. SQLite
// stands in: a view whose fourth item overflows while the rows are stepped.
void TestCatalogueDownload::rowFailingPartWayKeepsCache() {
    TestServer server("sqlite");
    AddItems(server, 8);
    server.Exec("alter table \"Item\" rename to \"ItemRows\"");
    // Lets SQLite walk the items by name through the index. Without it the rows could be sorted
    // first, and the overflow would strike before any row was handed out.
    server.Exec("create index \"ItemRowsName\" on \"ItemRows\" (\"DetailsName\")");
    // The lowest 64-bit integer has no positive counterpart, so SQLite's abs() fails on it with
    // "integer overflow". Items 1 to 3 are read normally, and the error comes only when item 4 is
    // reached.
    server.Exec("create view \"Item\" as select \"ID\", \"DetailsName\", \"FileName\", "
                "\"DatePosted\", \"SHA1\", \"ISOCRC\", case when \"ID\" = 4 then "
                "abs(-9223372036854775808) else \"LCID\" end as \"LCID\", \"FileSize\", "
                "\"FileID\", \"ProductTypeID\", \"ProductNameID\", \"LastUpdate\" "
                "from \"ItemRows\"");
    DownloadFixture f(server.Connection());
    QVERIFY(f.WritePreviousCache());
    const DownloadRun run = f.Run();
    QCOMPARE(run.codes, (QList<int>{0, 50, 50, 1000}));
    QVERIFY2(run.failure.contains("integer overflow"), qPrintable(run.failure));
    QCOMPARE(f.CacheBytes(), QByteArray(kPreviousCache));
    // Hidden files are listed as well, so a temporary file whose name starts with a dot would be
    // noticed.
    QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{"LocalCache.db"});
}

// The items are compressed while they are read; a disk that fills up when the
// file is written fails the download with the system's reason and leaves the
// previous cache whole. The download runs in a child whose files cannot grow
// past 100 bytes.
void TestCatalogueDownload::fullDiskKeepsCache() {
    TestServer server("sqlite");
    // Enough items that the cache passes 100 bytes even when compressed; with only a few, the
    // limit might never be met.
    AddItems(server, 300);
    DownloadFixture f(server.Connection());
    QVERIFY(f.WritePreviousCache());
    // What the child holds in memory is lost to this process, so the last code and the reason come
    // back as one text and the checks are made here, on that text and on the files.
    const QString said = RunWithFileSizeLimit(100, [&] {
        const DownloadRun run = f.Run();
        return QString("%1 %2").arg(run.codes.last()).arg(run.failure);
    });
    // "File too large" is the system's own text for a write past the size limit; it stands in for
    // the message of a full disk.
    QVERIFY2(said.startsWith("1000 ") && said.contains("File too large"), qPrintable(said));
    QCOMPARE(f.CacheBytes(), QByteArray(kPreviousCache));
    QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{"LocalCache.db"});
}

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestCatalogueDownload)
#include "test_catalogue_download.moc"
