/*
 * Writes catalogue cache files into temporary directories, runs the cache-dump command on them as
 * a process and checks its exit code, standard output and standard error. One CacheDump overload
 * takes a path; the other writes a CatalogueCache to a file and hands its path to the first. The
 * tests of good caches build a CatalogueCache and go through the second overload. The failures
 * test puts raw bytes, a FIFO or nothing at the path itself, since such files cannot come from a
 * CatalogueCache.
 */
#include "catalogue/cache_writer.h"
#include "support/cache_fixtures.h"
#include "support/cli_runner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <limits>
#include <sys/stat.h>

namespace {

CliRun CacheDump(const QString& file) {
    return RunCli({QStringLiteral("cache-dump"), file});
}

// Writes `c` as a cache file and dumps it.
CliRun CacheDump(const CatalogueCache& c) {
    // The directory and the file in it go when this function returns. That is late enough: RunCli
    // hands back the exit code and the output, so the process no longer needs the file.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("LocalCache.db"));
    WriteCacheFile(path, c);
    return CacheDump(path);
}

} // namespace

class TestCliCacheDump : public QObject {
    Q_OBJECT
private slots:
    // The exact text, so that key order (file order) and escaping are pinned.
    void smallCacheAsJson() {
        CatalogueCache c;
        c.Header.DatabaseVersion.Set(1, 0, 0, 12);
        c.Header.DatabaseUpdate = 45000.5;
        c.Header.ApplicationUpdateLink = "http://a/u";
        c.Header.HelpLink = QString::fromUtf8("帮助 \"h\"\\ 😀\x01");
        c.productTypes.Add({5, "Tools | Misc", nullptr});
        c.productNames.Add({6, 5, "", nullptr});
        ItemDetails i;
        i.ID = 7;
        i.DetailsName = "D";
        i.FileName = "f.iso";
        i.DatePosted = 0.1;
        i.SHA1 = "AB";
        i.ISOCRC = "CD";
        i.LCID = 1033;
        i.FileSize = "12";
        i.ProductTypeID = 5;
        i.ProductNameID = 6;
        // Negative zero equals zero in a comparison, so only the text shows whether the sign was
        // kept: the dump must say -0.
        i.LastUpdate = -0.0;
        // The type's name is set on the item by hand, while ProductName and FileID stay unset: the
        // dump has to write those two as empty strings, not leave the keys out.
        i.ProductType = "Tools | Misc";
        c.items.Add(i);

        const CliRun r = CacheDump(c);
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.err, QByteArray());
        const char* expected =
            "{\n"
            "  \"version\": \"1.0.0.12\",\n"
            "  \"databaseUpdate\": 45000.5,\n"
            "  \"applicationUpdateLink\": \"http://a/u\",\n"
            "  \"helpLink\": \"帮助 \\\"h\\\"\\\\ 😀\\u0001\",\n"
            "  \"productTypes\": [\n"
            "    {\"ID\": 5, \"ProductType\": \"Tools | Misc\"}\n"
            "  ],\n"
            "  \"productNames\": [\n"
            "    {\"ID\": 6, \"ProductTypeID\": 5, \"ProductName\": \"\"}\n"
            "  ],\n"
            "  \"items\": [\n"
            "    {\"ID\": 7, \"ProductNameID\": 6, \"ProductTypeID\": 5, \"LCID\": 1033, "
            "\"LastUpdate\": -0, \"DatePosted\": 0.1, \"DetailsName\": \"D\", \"ProductName\": "
            "\"\", \"ProductType\": \"Tools | Misc\", \"FileName\": \"f.iso\", \"SHA1\": \"AB\", "
            "\"ISOCRC\": \"CD\", \"FileSize\": \"12\", \"FileID\": \"\"}\n"
            "  ],\n"
            "  \"languages\": []\n"
            "}\n";
        QCOMPARE(QString::fromUtf8(r.out), QString::fromUtf8(expected));
    }

    // Read back by a standard JSON parser, every record and date comes out as
    // it went in.
    void jsonReadsBackToTheCache() {
        CatalogueCache c = SampleCatalogue();
        // Values that show lost digits or range: a third has no finite decimal form, 5e-324 is the
        // smallest double above zero, and max() is the largest finite one.
        const double dates[] = {1.0 / 3.0, 45678.123456789012,
                                5e-324,    std::numeric_limits<double>::max(),
                                -693593.0, 2958465.99999};
        for (double d : dates) {
            ItemDetails i;
            i.DatePosted = d;
            // The neighbouring double one step nearer zero, so the two dates of an item differ
            // only in the last bit and a dump that rounds would mix them up. For 5e-324 the
            // neighbour is 0; for max() it is still finite, because the step goes towards zero.
            i.LastUpdate = std::nextafter(d, 0.0);
            c.items.Add(i);
        }
        const CliRun r = CacheDump(c);
        QCOMPARE(r.exitCode, 0);
        QJsonParseError error;
        const QJsonObject o = QJsonDocument::fromJson(r.out, &error).object();
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));

        QCOMPARE(o["version"].toString(), QStringLiteral("1.0.0.12"));
        // QCOMPARE on doubles allows a small relative difference and would accept the neighbouring
        // value, so dates are compared with SameDouble instead.
        QVERIFY(SameDouble(o["databaseUpdate"].toDouble(), c.Header.DatabaseUpdate));
        QCOMPARE(o["applicationUpdateLink"].toString(), c.Header.ApplicationUpdateLink);
        QCOMPARE(o["productTypes"].toArray().size(), qsizetype(c.productTypes.Count()));
        // Index 1 and Tail() are the same record only while the sample holds exactly two product
        // names; a third one added there breaks this line.
        QCOMPARE(o["productNames"][1]["ProductName"].toString(),
                 c.productNames.Tail()->record->ProductName);
        QCOMPARE(o["languages"][0]["LanguageName"].toString(),
                 c.localNames.Head()->record->LanguageName);
        QCOMPARE(o["languages"][1]["LCID"].toInteger(), 1033);
        const QJsonArray items = o["items"].toArray();
        // Must come before the loop below, which indexes the array by position and relies on the
        // counts being equal.
        QCOMPARE(items.size(), qsizetype(c.items.Count()));
        qsizetype k = 0;
        // The dump keeps the cache's order, so k walks both in step. A failed check in here
        // returns from the lambda only: the test is marked as failed, but the remaining items are
        // still visited.
        c.items.ForEach([&](const ItemRecord& i) {
            const QJsonObject j = items[k++].toObject();
            QVERIFY(SameDouble(j["DatePosted"].toDouble(), i.DatePosted()));
            QVERIFY(SameDouble(j["LastUpdate"].toDouble(), i.LastUpdate()));
            QCOMPARE(j["ID"].toInteger(), qint64(i.ID()));
            QCOMPARE(j["FileID"].toString(), i.FileID());
        });
        QCOMPARE(items[0]["DetailsName"].toString(), c.items.At(0).DetailsName());
    }

    // JSON has no number for NaN or the infinities, so they are written as strings. Written bare,
    // they would make the parse fail and leave an empty object, and the comparisons below would
    // fail too.
    void nonFiniteDatesAreStrings() {
        CatalogueCache c;
        c.Header.DatabaseUpdate = std::numeric_limits<double>::quiet_NaN();
        ItemDetails i;
        i.DatePosted = std::numeric_limits<double>::infinity();
        i.LastUpdate = -std::numeric_limits<double>::infinity();
        c.items.Add(i);
        const CliRun r = CacheDump(c);
        QCOMPARE(r.exitCode, 0);
        const QJsonObject o = QJsonDocument::fromJson(r.out).object();
        QCOMPARE(o["databaseUpdate"].toString(), QStringLiteral("NaN"));
        QCOMPARE(o["items"][0]["DatePosted"].toString(), QStringLiteral("Infinity"));
        QCOMPARE(o["items"][0]["LastUpdate"].toString(), QStringLiteral("-Infinity"));
    }

    void failures_data() {
        QTest::addColumn<QByteArray>("content"); // empty name: no file at all
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("missing") << QByteArray() << QByteArray("No catalogue cache");
        QTest::newRow("not a cache")
            << QByteArray("hello") << QByteArray("Damaged catalogue cache");
        QByteArray cut = PayloadOf(SampleCatalogue());
        cut.chop(1);
        // qCompress puts a four-byte length before the zlib stream and mid(4) removes it. The
        // stream itself is intact here, so the error has to come from the payload being one byte
        // short.
        QTest::newRow("damaged payload")
            << qCompress(cut).mid(4) << QByteArray("Damaged catalogue cache: length");
        // A small file that counts a thousand items and holds 64 MB: far
        // more than a thousand items at their columns' widths.
        QByteArray empties = PayloadOf(CatalogueCache{});
        empties[0] = 1;
        empties[12] = 12;
        // The payload of an empty cache ends in two four-byte fields. The item count is the first
        // of them, so it starts eight bytes before the end.
        const qsizetype itemCount = empties.size() - 8;
        // The count is little-endian: 0xe8 + 3 * 256 = 232 + 768 = 1000. The explicit length 4 is
        // needed because the bytes include zeros, where a plain string would end. The 64,000,000
        // zero bytes after it make 64,000 for each item counted.
        QByteArray many = empties.left(itemCount) + QByteArray("\xe8\x03\x00\x00", 4) +
                          QByteArray(1'000'000 * 64, '\0') + empties.right(4);
        QTest::newRow("a thousand items inflating to 64 MB")
            << qCompress(many, 1).mid(4) << QByteArray("inflates to more than 10");
        QByteArray overLimit = empties;
        // Little-endian again: 1 + 9 * 256 + 61 * 65536 = 4000001, the number the message must
        // name.
        overLimit.replace(itemCount, 4, QByteArray("\x01\x09\x3d\x00", 4));
        QTest::newRow("item count over the limit")
            << qCompress(overLimit).mid(4) << QByteArray("item count 4000001 at offset");
        QTest::newRow("a FIFO") << QByteArray("<fifo>") << QByteArray("not a regular file");
    }
    void failures() {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, message);
        QTemporaryDir dir;
        const QString path = dir.filePath("LocalCache.db");
        if (content == "<fifo>") {
            // Opening it to read would wait for a writer that never comes.
            QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        } else if (!content.isEmpty()) {
            // The file is closed at the end of this block, which flushes the content before the
            // command reads it.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        const CliRun r = CacheDump(path);
        QCOMPARE(r.exitCode, 1);
        // No partial JSON may be printed before the damage is found.
        QCOMPARE(r.out, QByteArray());
        QVERIFY2(r.err.contains(message), r.err.constData());
    }
};

QTEST_GUILESS_MAIN(TestCliCacheDump)
#include "test_cli_cache_dump.moc"
