#include "catalogue/cache_reader.h"
#include "support/cache_fixtures.h"

#include <QBuffer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>

// What the window's loader relies on beyond a plain read: a parse that fails
// cleanly on damage, items that stay in the payload, and reading the file into
// a buffer that grows from a first guess.

namespace {

// Parses `payload`: it either fails as damaged, or every item it gives lies
// whole inside the payload, where its texts are read later.
void ParseOrReject(const QByteArray& payload, bool mustFail, const QByteArray& what) {
    QByteArray damage;
    try {
        const CatalogueCache cache = ParseCachePayload(payload);
        const char* end = payload.constData() + payload.size();
        for (quint32 i = 0; i < cache.items.Count(); ++i) {
            const ItemRecord r = cache.items.At(i);
            if (r.Bytes() < payload.constData() || r.Bytes() + r.Size() > end)
                QFAIL(qPrintable("item outside the payload: " + what));
        }
    } catch (const CacheDamaged& e) {
        damage = e.what();
    }
    if (mustFail && damage.isEmpty())
        QFAIL(qPrintable("accepted: " + what));
}

void WriteFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
}

} // namespace

class TestCacheReader : public QObject {
    Q_OBJECT
private slots:
    void damagedPayloadsFailCleanly();
    void itemsStayInThePayload();
    void readsFile_data();
    void readsFile();
    void readLetsTheWindowHandleEvents();
    void endlessInputStopsAtTheLongestStream();
};

// Every cut and every byte set to a value that makes counts and lengths huge,
// odd or zero: the parse fails as damaged or gives items within the payload.
void TestCacheReader::damagedPayloadsFailCleanly() {
    const QByteArray payload = PayloadOf(SampleCatalogue());
    ParseOrReject(payload, false, "intact");
    ParseOrReject(payload + '\0', true, "one byte more");
    for (qsizetype length = 0; length < payload.size(); ++length)
        ParseOrReject(payload.left(length), true, "truncated to " + QByteArray::number(length));
    for (qsizetype at = 0; at < payload.size(); ++at) {
        for (const char value : {char(0xFF), char(0x01), char(0x00)}) {
            QByteArray bad = payload;
            bad[at] = value;
            ParseOrReject(bad, false,
                          "byte " + QByteArray::number(at) + " set to " +
                              QByteArray::number(uchar(value)));
        }
    }
}

// Items are read where they lie in the payload, and the list keeps the
// payload alive after the caller lets go of it.
void TestCacheReader::itemsStayInThePayload() {
    const CatalogueCache expected = SampleCatalogue();
    QByteArray payload = PayloadOf(expected);
    const char* begin = payload.constData();
    const char* end = begin + payload.size();
    CatalogueCache actual = ParseCachePayload(payload);
    const auto* name = reinterpret_cast<const char*>(actual.items.At(1).DetailsName().utf16());
    QVERIFY(name > begin && name < end);
    payload = QByteArray(); // the caller's copy goes
    CompareCatalogues(actual, expected);
    QCOMPARE(actual.items.At(1).DetailsName(), expected.items.At(1).DetailsName());
}

void TestCacheReader::readsFile_data() {
    const QByteArray payload = PayloadOf(SampleCatalogue());
    const QByteArray file = CompressedPayload(payload);
    // Far more than the first guess of eight times the file size.
    const QByteArray zeros(3 << 20, '\0');
    const qint64 noLimit = cache_format::kMaxPayloadSize;
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<QByteArray>("expected"); // empty: damaged
    QTest::newRow("catalogue") << file << noLimit << payload;
    QTest::newRow("grows past its guess") << CompressedPayload(zeros) << noLimit << zeros;
    QTest::newRow("exactly the limit") << file << qint64(payload.size()) << payload;
    QTest::newRow("over the limit") << file << qint64(payload.size() - 1) << QByteArray();
    QTest::newRow("empty file") << QByteArray() << noLimit << QByteArray();
    QTest::newRow("not zlib") << QByteArray("this is no catalogue") << noLimit << QByteArray();
    QTest::newRow("ends early") << file.left(file.size() - 5) << noLimit << QByteArray();
    QTest::newRow("bytes after the stream") << file + "x" << noLimit << QByteArray();
    QByteArray badSum = file;
    badSum[badSum.size() - 1] = char(badSum.at(badSum.size() - 1) ^ 0x55);
    QTest::newRow("wrong checksum") << badSum << noLimit << QByteArray();
}

// The file and the same bytes in memory read alike, whether the first guess
// of the payload size was too large or too small.
void TestCacheReader::readsFile() {
    QFETCH(QByteArray, content);
    QFETCH(qint64, limit);
    QFETCH(QByteArray, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath("LocalCache.db");
    WriteFile(path, content);
    if (expected.isEmpty()) {
        QVERIFY_THROWS_EXCEPTION(CacheDamaged, ReadCacheFilePayload(path, {}, limit));
        QVERIFY_THROWS_EXCEPTION(CacheDamaged, InflateCache(content, {}, limit));
        return;
    }
    QCOMPARE(ReadCacheFilePayload(path, {}, limit), expected);
    QCOMPARE(InflateCache(content, {}, limit), expected);
}

// The window's events are handled during a read, at least once per MiB read.
void TestCacheReader::readLetsTheWindowHandleEvents() {
    QTemporaryDir dir;
    const QString path = dir.filePath("LocalCache.db");
    QVERIFY_THROWS_EXCEPTION(CacheMissing, ReadCacheFilePayload(path));

    QByteArray random(20000, Qt::Uninitialized); // hardly compressible: several blocks
    for (qsizetype i = 0; i < random.size(); ++i)
        random[i] = char(QRandomGenerator::global()->bounded(256));
    const QByteArray compressed = CompressedPayload(random);
    WriteFile(path, compressed);
    int calls = 0;
    QCOMPARE(ReadCacheFilePayload(path, [&] { ++calls; }), random);
    QVERIFY(calls >= 1);
}

// A device that never ends, as a FIFO or a special file could be.
class EndlessDevice : public QIODevice {
public:
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        std::memset(data, 0x78, size_t(maxSize));
        return maxSize;
    }
    qint64 writeData(const char*, qint64) override { return -1; }
};

// Input longer than any stream of a payload within the cap is refused once
// that length is read, never held whole; a file that long is refused unread.
void TestCacheReader::endlessInputStopsAtTheLongestStream() {
    EndlessDevice endless;
    QVERIFY(endless.open(QIODevice::ReadOnly));
    const qint64 cap = 3 << 20;
    QVERIFY_THROWS_EXCEPTION(CacheDamaged, InflateCache(endless, {}, cap));

    QTemporaryDir dir;
    const QString path = dir.filePath("LocalCache.db");
    WriteFile(path, QByteArray(4 << 20, 'x'));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray damage = DamageMessage([&] { InflateCache(file, {}, cap); });
    QVERIFY2(damage.contains("longer than any compressed payload"),
             damage.isEmpty() ? "no CacheDamaged" : damage.constData());
    QCOMPARE(file.pos(), 0); // nothing was read
}

QTEST_GUILESS_MAIN(TestCacheReader)
#include "test_cache_reader.moc"
