/*
 * These tests follow a catalogue from its compressed cache file to the parsed items. The fixtures
 * supply a sample catalogue and its payload bytes, Compress turns a payload into file content, and
 * ReadCachePayload, CheckCachePayload and ParseCataloguePayload are run on the results. The
 * catalogue library's ParseCachePayload and InflateCache serve as the yardstick: both sides must
 * accept and refuse the same bytes. Damage is reported by throwing CacheDamaged, an absent file by
 * CacheMissing.
 */
#include "browser/cache_payload.h"
#include "browser/catalogue_payload.h"
#include "catalogue/cache_fixtures.h"
#include "catalogue/cache_reader.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// CompressCachePayload writes to a device, so a buffer in memory stands in for the file; it must
// be open for writing before the call.
QByteArray Compress(const QByteArray& payload) {
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    CompressCachePayload(payload, out);
    return out.data();
}

// Only CacheDamaged counts as a verdict of "damaged". Any other exception passes through and fails
// the test, so a crash-like error is not mistaken for an orderly refusal.
template <typename F> bool Throws(F&& read) {
    try {
        read();
    } catch (const CacheDamaged&) {
        return true;
    }
    return false;
}

// The loader frees the shown catalogue once the check has passed, so the
// check, this parser and the catalogue library's parser must agree on every
// payload.
void CompareVerdicts(const QByteArray& payload, const QByteArray& what) {
    // Each reader gets the same bytes and only its verdict is kept. Comparing the other two with
    // the library's is enough to show that all three agree.
    const bool library = Throws([&] { ParseCachePayload(payload); });
    const bool check = Throws([&] { CheckCachePayload(payload); });
    const bool parse = Throws([&] { ParseCataloguePayload(payload); });
    if (check != library || parse != library)
        QFAIL(qPrintable(QStringLiteral("%1: library %2, check %3, parse %4")
                             .arg(QString::fromLatin1(what))
                             .arg(library)
                             .arg(check)
                             .arg(parse)));
}

} // namespace

class TestCataloguePayload : public QObject {
    Q_OBJECT
private slots:
    void parsesWhatTheWriterWrote();
    void itemsShareRepeatedTexts();
    void agreesWithTheLibraryOnDamage();
    void readsFile_data();
    void readsFile();
    void readPumpsBeforeEachBlock();
};

void TestCataloguePayload::parsesWhatTheWriterWrote() {
    const CatalogueCache expected = SampleCatalogue();
    // The callback notes the ID of each item handed to it. The comparison with 100, 101 below
    // shows that it runs once per item and in list order.
    QList<quint32> seen;
    const CatalogueCache actual = ParseCataloguePayload(
        PayloadOf(expected), [&](const ItemDetails& item) { seen.append(item.ID); });
    CompareCatalogues(actual, expected);
    QCOMPARE(seen, (QList<quint32>{100, 101}));
}

void TestCataloguePayload::itemsShareRepeatedTexts() {
    CatalogueCache c;
    c.Header.DatabaseVersion.Set(1, 0, 0, 12);
    // Items 1 and 2 have the same product name, item 3 has another, and the product type is the
    // same for all three.
    for (quint32 id = 1; id <= 3; ++id) {
        ItemDetails i;
        i.ID = id;
        i.ProductType = "Operating Systems";
        i.ProductName = id == 3 ? "Office" : "Windows";
        c.items.Add(i);
    }
    const CatalogueCache parsed = ParseCataloguePayload(PayloadOf(c));
    const ItemDetails& a = *parsed.items.Head()->record;
    const ItemDetails& b = *parsed.items.Head()->next->record;
    const ItemDetails& d = *parsed.items.Tail()->record;
    QCOMPARE(b.ProductName, QString("Windows"));
    QCOMPARE(d.ProductName, QString("Office"));
    // Equal addresses mean that the two strings share one buffer; equal text alone would not prove
    // it. constData() never detaches, so looking does not itself make a copy.
    QCOMPARE(b.ProductName.constData(), a.ProductName.constData());
    QCOMPARE(d.ProductType.constData(), a.ProductType.constData());
    QVERIFY(d.ProductName.constData() != a.ProductName.constData());
}

void TestCataloguePayload::agreesWithTheLibraryOnDamage() {
    const QByteArray payload = PayloadOf(SampleCatalogue());
    CompareVerdicts(payload, "intact");
    CompareVerdicts(payload + '\0', "one byte more");
    // The lengths run from 0, the empty payload, to one byte short of the whole.
    for (qsizetype length = 0; length < payload.size(); ++length)
        CompareVerdicts(payload.left(length), "truncated to " + QByteArray::number(length));
    // Every byte in turn set to values that make counts and lengths huge, odd
    // or zero.
    for (qsizetype at = 0; at < payload.size(); ++at) {
        // Each value goes into a fresh copy, so just one byte is changed at a time. Where the byte
        // already had that value the payload stays intact, and the three readers must then agree
        // on accepting it.
        for (const char value : {char(0xFF), char(0x01), char(0x00)}) {
            QByteArray bad = payload;
            bad[at] = value;
            CompareVerdicts(bad, "byte " + QByteArray::number(at) + " set to " +
                                     QByteArray::number(uchar(value)));
        }
    }
}

void TestCataloguePayload::readsFile_data() {
    const QByteArray payload = PayloadOf(SampleCatalogue());
    const QByteArray file = Compress(payload);
    // Far more than the first guess of six times the file size.
    const QByteArray zeros(3 << 20, '\0');
    QTest::addColumn<QByteArray>("content");
    // -1 asks for the default limit; readsFile() replaces it by kMaxPayloadSize when it calls
    // InflateCache.
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<QByteArray>("expected"); // empty: damaged
    QTest::newRow("catalogue") << file << qint64(-1) << payload;
    QTest::newRow("grows past its guess") << Compress(zeros) << qint64(-1) << zeros;
    // The limit is inclusive: a payload of exactly that size passes, while the next row, with a
    // limit one byte lower, is refused.
    QTest::newRow("exactly the limit") << file << qint64(payload.size()) << payload;
    QTest::newRow("over the limit") << file << qint64(payload.size() - 1) << QByteArray();
    QTest::newRow("empty file") << QByteArray() << qint64(-1) << QByteArray();
    QTest::newRow("not zlib") << QByteArray("this is no catalogue") << qint64(-1) << QByteArray();
    // A zlib stream ends with a four-byte checksum, so cutting five bytes also takes the last byte
    // of the compressed data.
    QTest::newRow("ends early") << file.left(file.size() - 5) << qint64(-1) << QByteArray();
    QTest::newRow("bytes after the stream") << file + "x" << qint64(-1) << QByteArray();
    QByteArray badSum = file;
    // XOR with a value other than zero is sure to change the byte, whatever it was.
    badSum[badSum.size() - 1] = char(badSum.at(badSum.size() - 1) ^ 0x55);
    QTest::newRow("wrong checksum") << badSum << qint64(-1) << QByteArray();
}

void TestCataloguePayload::readsFile() {
    QFETCH(QByteArray, content);
    QFETCH(qint64, limit);
    QFETCH(QByteArray, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath("LocalCache.db");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    // An empty expectation stands for damage, so this table cannot describe a file whose payload
    // is truly empty.
    if (expected.isEmpty()) {
        QVERIFY_THROWS_EXCEPTION(CacheDamaged, ReadCachePayload(path, {}, limit));
        return;
    }
    const QByteArray payload = ReadCachePayload(path, {}, limit);
    QCOMPARE(payload, expected);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The same file is inflated by the library too. It has to be opened again, as it was closed
    // after writing.
    QCOMPARE(payload, InflateCache(file, {}, limit < 0 ? cache_format::kMaxPayloadSize : limit));
}

void TestCataloguePayload::readPumpsBeforeEachBlock() {
    QTemporaryDir dir;
    const QString path = dir.filePath("LocalCache.db");
    // Nothing has been written yet, so the path does not exist; this check must come before the
    // file is made.
    QVERIFY_THROWS_EXCEPTION(CacheMissing, ReadCachePayload(path));

    QByteArray random(20000, Qt::Uninitialized); // hardly compressible: several blocks
    for (qsizetype i = 0; i < random.size(); ++i)
        random[i] = char(QRandomGenerator::global()->bounded(256));
    const QByteArray compressed = Compress(random);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(compressed);
    file.close();
    int calls = 0;
    QCOMPARE(ReadCachePayload(path, [&] { ++calls; }), random);
    // The callback runs once per block of 4096 compressed bytes, a last partial block included.
    // The division rounds up: 20011 bytes, for example, give (20011 + 4095) / 4096 = 5 calls.
    QCOMPARE(calls, int((compressed.size() + 4095) / 4096));
}

QTEST_GUILESS_MAIN(TestCataloguePayload)
#include "test_catalogue_payload.moc"
