// The ed2k hash: chunking at 9,728,000 bytes and composing chunk digests.

#include "hashing/ed2k_hash.h"
#include "hashing/hash_test_util.h"
#include "hashing/hash_text.h"
#include "hashing/md4.h"

#include <QtTest>
#include <functional>
#include <stdexcept>

using namespace hashtest;

namespace {

QByteArray Hex(const Md4Digest& d) {
    return QByteArray::fromStdString(HexUpper(d.data(), d.size()));
}

Md4Digest Md4Of(const uint8_t* data, size_t length) {
    Md4Context ctx;
    Md4Init(&ctx);
    Md4Update(&ctx, data, static_cast<uint32_t>(length));
    Md4Digest d;
    Md4Final(&ctx, d.data());
    return d;
}

// The composition written out from its definition, without Ed2kHash: MD4 of
// each chunk, then either the single digest or the MD4 of all of them.
QByteArray ComposedFromChunks(const QByteArray& data) {
    const size_t total = static_cast<size_t>(data.size());
    if (total == 0)
        return Hex(Md4Of(nullptr, 0));
    QByteArray digests;
    for (size_t at = 0; at < total; at += Ed2kChunkSize) {
        const size_t n = std::min<size_t>(Ed2kChunkSize, total - at);
        const Md4Digest d = Md4Of(Bytes(data) + at, n);
        digests.append(reinterpret_cast<const char*>(d.data()), 16);
    }
    if (digests.size() == 16)
        return digests.toHex().toUpper();
    return Hex(Md4Of(Bytes(digests), static_cast<size_t>(digests.size())));
}

QByteArray Ed2kOf(const QByteArray& data, int piece) {
    Ed2kHash hash;
    FeedInPieces(data, piece, [&](const uint8_t* p, size_t n) { hash.Update(p, n); });
    return Hex(hash.Final());
}

} // namespace

class TestEd2kHash : public QObject {
    Q_OBJECT

private slots:
    void chunking_data();
    void chunking();
    void chunksGivenAsDigests_data() { chunking_data(); }
    void chunksGivenAsDigests();
    void digestsOnlyBetweenWholeChunks();
};

void TestEd2kHash::chunking_data() {
    QTest::addColumn<qint64>("length");
    QTest::addColumn<QByteArray>("expected");

    // Data: PatternBytes(length). The values were confirmed with rhash on files
    // holding the same bytes: its --ed2k output for 0 and 9,728,001 bytes. For
    // exact multiples of the chunk size rhash adds an empty chunk, which this
    // hash never does, so those values come from rhash --md4: of the whole
    // file for one chunk, of the two chunk digests for two.
    QTest::newRow("empty: MD4 of nothing")
        << qint64(0) << QByteArray("31D6CFE0D16AE931B73C59D7E0C089C0");
    QTest::newRow("one full chunk: its plain MD4")
        << qint64(Ed2kChunkSize) << QByteArray("33D6444F61947C65938B3C59DBB5D68C");
    QTest::newRow("one byte into a second chunk")
        << qint64(Ed2kChunkSize + 1) << QByteArray("47461B3F9B070E6BE9A98B863CCC5117");
    QTest::newRow("two full chunks, no third empty one")
        << qint64(2 * Ed2kChunkSize) << QByteArray("BAB8D947D27E955AD5FEF3DFF4E1EE9A");
    // Rows checked only against the composition.
    QTest::newRow("one byte") << qint64(1) << QByteArray();
    QTest::newRow("one byte short of a chunk") << qint64(Ed2kChunkSize - 1) << QByteArray();
    QTest::newRow("into a third chunk") << qint64(2 * Ed2kChunkSize + 4097) << QByteArray();
}

void TestEd2kHash::chunking() {
    QFETCH(qint64, length);
    QFETCH(QByteArray, expected);

    const QByteArray data = PatternBytes(length);
    const QByteArray composed = ComposedFromChunks(data);
    if (!expected.isEmpty())
        QCOMPARE(composed, expected);

    // Pieces that end on, cross and stop short of chunk boundaries.
    for (const int piece : {0, 4096, 1000003, 9727999, -1}) {
        if (piece == -1 && length > 200000)
            continue; // tiny random pieces add nothing here but time
        QVERIFY2(Ed2kOf(data, piece) == composed,
                 qPrintable(QStringLiteral("pieces %1").arg(piece)));
    }
}

void TestEd2kHash::chunksGivenAsDigests() {
    QFETCH(qint64, length);
    QFETCH(QByteArray, expected);

    const QByteArray data = PatternBytes(length);
    if (expected.isEmpty())
        expected = ComposedFromChunks(data);
    // Which chunks are fed as bytes; the others are given as their digests.
    const std::pair<const char*, std::function<bool(size_t)>> ways[] = {
        {"all given", [](size_t) { return false; }},
        {"first fed, then given", [](size_t i) { return i == 0; }},
        {"first given, then fed", [](size_t i) { return i > 0; }},
        {"taking turns", [](size_t i) { return i % 2 == 1; }},
    };
    for (const auto& [name, fed] : ways) {
        Ed2kHash hash;
        size_t index = 0;
        for (qint64 at = 0; at < length; at += Ed2kChunkSize, ++index) {
            const size_t n = static_cast<size_t>(std::min<qint64>(Ed2kChunkSize, length - at));
            const uint8_t* chunk = Bytes(data) + at;
            if (fed(index))
                hash.Update(chunk, n);
            else
                hash.AddChunk(Md4Of(chunk, n), n);
        }
        QVERIFY2(Hex(hash.Final()) == expected, name);
    }
}

void TestEd2kHash::digestsOnlyBetweenWholeChunks() {
    // Each of these would give a hash of some other stream: refused.
    const Md4Digest digest = Md4Of(nullptr, 0);
    const uint8_t byte = 0;
    {
        Ed2kHash hash;
        hash.Update(&byte, 1);
        QVERIFY_THROWS_EXCEPTION(std::logic_error, hash.AddChunk(digest, Ed2kChunkSize));
    }
    {
        Ed2kHash hash;
        hash.AddChunk(digest, 1000);
        QVERIFY_THROWS_EXCEPTION(std::logic_error, hash.AddChunk(digest, Ed2kChunkSize));
        QVERIFY_THROWS_EXCEPTION(std::logic_error, hash.Update(&byte, 1));
    }
    {
        Ed2kHash hash;
        QVERIFY_THROWS_EXCEPTION(std::logic_error, hash.AddChunk(digest, 0));
        QVERIFY_THROWS_EXCEPTION(std::logic_error, hash.AddChunk(digest, Ed2kChunkSize + 1));
    }
}

QTEST_GUILESS_MAIN(TestEd2kHash)
#include "test_ed2k_hash.moc"
