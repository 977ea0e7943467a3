/*
 * Feeds damaged input to the two stages of reading a catalogue cache, InflateCache for the
 * compressed file and ParseCachePayload for the bytes inside, and expects a CacheDamaged whose
 * message tells what is wrong. Payload damage is made by overwriting single fields of a tiny
 * catalogue at offsets worked out by hand in SmallLayout; file damage is made by changing, cutting
 * or extending a sound zlib stream. Other tests check that input exactly at the limits is still
 * accepted.
 */
#include "catalogue/cache_reader.h"
#include "support/cache_fixtures.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <zlib.h>

namespace {

// Works on its own copy, so one sound payload can serve many rows. The offset is not checked: four
// bytes must lie between it and the end.
QByteArray WithU32(QByteArray bytes, qsizetype offset, quint32 value) {
    qToLittleEndian(value, bytes.data() + offset);
    return bytes;
}

// Offsets into the payload of SmallCatalogue().
struct Layout {
    qsizetype typeCount, typeText, nameCount, itemCount, itemFileId, languageCount, end;
};

// One record per section, each text one unit long: easy to place by hand.
CatalogueCache SmallCatalogue() {
    CatalogueCache c;
    c.Header.DatabaseVersion.Set(1, 0, 0, 12);
    c.Header.HelpLink = "h";
    c.productTypes.Add({1, "t", nullptr});
    c.productNames.Add({2, 1, "n", nullptr});
    ItemDetails i;
    i.ID = 3;
    i.DetailsName = "d";
    i.FileID = "e";
    c.items.Add(i);
    c.localNames.Add({"l", 1033});
    return c;
}

// Must be kept in step with SmallCatalogue() and the cache format; layoutMatchesFixture fails when
// they drift apart. A text takes a 4-byte length plus 2 bytes per UTF-16 unit, so one letter takes
// 6 bytes and an empty text 4. The counts come out at offsets 34, 48, 66 and 138, which the
// expected messages below repeat as numbers.
Layout SmallLayout() {
    Layout l{};
    l.typeCount = 24 + 4 + 6;       // fixed header, empty link, "h"
    l.typeText = l.typeCount + 8;   // count, ID
    l.nameCount = l.typeText + 6;   // "t"
    l.itemCount = l.nameCount + 18; // count, ID, ProductTypeID, "n"
    // 66 + 4 + 32 + 6 + 24 = 132: the count, 32 bytes ahead of the texts, "d", and six empty
    // texts. With all eight texts empty an item takes 32 + 8 * 4 = 64 bytes. After the count 82
    // bytes are left in the payload, too few for the 128 that two items need.
    l.itemFileId = l.itemCount + 4 + 32 + 6 + 6 * 4;
    l.languageCount = l.itemFileId + 6;
    l.end = l.languageCount + 4 + 4 + 6;
    return l;
}

} // namespace

class TestCacheDamaged : public QObject {
    Q_OBJECT
private slots:
    void layoutMatchesFixture() {
        const QByteArray payload = PayloadOf(SmallCatalogue());
        const Layout l = SmallLayout();
        QCOMPARE(payload.size(), l.end);
        // The length prefix counts bytes, not characters: "e" is one UTF-16 unit and so has length
        // 2.
        QCOMPARE(qFromLittleEndian<quint32>(payload.constData() + l.itemFileId), 2u);
        QCOMPARE(payload.mid(l.itemFileId + 4, 2), QByteArray("e\0", 2));
    }

    // Every proper prefix of a sound payload or file is reported as damage,
    // whichever field it cuts through.
    void everyTruncationIsDamage() {
        const QByteArray payload = PayloadOf(SampleCatalogue());
        for (qsizetype n = 0; n < payload.size(); ++n) {
            const QByteArray message = DamageMessage([&] { ParseCachePayload(payload.left(n)); });
            QVERIFY2(message.startsWith("Damaged catalogue cache: "),
                     qPrintable(QStringLiteral("payload cut at %1").arg(n)));
        }
        const QByteArray file = CompressedPayload(payload);
        for (qsizetype n = 0; n < file.size(); ++n) {
            const QByteArray message = DamageMessage([&] { InflateCache(file.left(n)); });
            QVERIFY2(message.startsWith("Damaged catalogue cache: "),
                     qPrintable(QStringLiteral("file cut at %1").arg(n)));
        }
    }

    // Each row spoils one thing and leaves the rest sound, so the message can be held to the field
    // that was changed. The expected texts are fragments, searched for within the whole message.
    void damagedPayload_data() {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QByteArray>("message");
        const QByteArray p = PayloadOf(SmallCatalogue());
        const Layout l = SmallLayout();
        QTest::newRow("huge type count")
            << WithU32(p, l.typeCount, 0xFFFFFFFF)
            << QByteArray("product type count 4294967295 at offset 34 is over the limit");
        QTest::newRow("huge name count")
            << WithU32(p, l.nameCount, 0xFFFFFFFF) << QByteArray("product name count 4294967295");
        QTest::newRow("huge item count")
            << WithU32(p, l.itemCount, 0xFFFFFFFF) << QByteArray("item count 4294967295");
        QTest::newRow("huge language count")
            << WithU32(p, l.languageCount, 0xFFFFFFFF) << QByteArray("language count 4294967295");
        // Sections whose records the window shows as tree nodes or groups
        // hold what a real catalogue holds: a small file of millions of empty
        // product types must not take gigabytes.
        QTest::newRow("product types over their limit")
            << WithU32(p, l.typeCount, 10'001)
            << QByteArray("product type count 10001 at offset 34 is over the limit of 10000");
        QTest::newRow("product names over their limit")
            << WithU32(p, l.nameCount, 100'001)
            << QByteArray("product name count 100001 at offset 48 is over the limit of 100000");
        QTest::newRow("languages over their limit")
            << WithU32(p, l.languageCount, 1'001)
            << QByteArray("language count 1001 at offset 138 is over the limit of 1000");
        // One item needs 64 bytes at least; two cannot fit in what is left.
        QTest::newRow("item count one too many")
            << WithU32(p, l.itemCount, 2) << QByteArray("item count 2 at offset");
        // An even length passes the test for odd lengths, so only the comparison with the bytes
        // left can refuse it.
        QTest::newRow("huge even string length")
            << WithU32(p, l.typeText, 0xFFFFFFFE)
            << QByteArray("length 4294967294 of the product type ProductType at offset 42 exceeds");
        // This length is both odd and too long. The expected text stops before the reason, so a
        // report of either passes.
        QTest::newRow("huge odd string length")
            << WithU32(p, l.itemFileId, 0xFFFFFFFF)
            << QByteArray("length 4294967295 of the item FileID");
        QTest::newRow("odd string length")
            << WithU32(p, l.typeText, 1)
            << QByteArray("length 1 of the product type ProductType at offset 42 is odd");
        // Offset 146 holds the length of "l", the last text. It now claims 8 bytes where 2 are
        // left.
        QTest::newRow("string runs past the end")
            << WithU32(p, l.end - 6, 8) << QByteArray("length 8 of the language LanguageName");
        QTest::newRow("byte after the last section")
            << p + QByteArray(1, '\0') << QByteArray("1 bytes follow the last section");
        // The second copy is sound by itself but still counts as trailing bytes.
        QTest::newRow("another catalogue after it")
            << p + p << QByteArray("bytes follow the last section at offset");
    }
    void damagedPayload() {
        QFETCH(QByteArray, payload);
        QFETCH(QByteArray, message);
        const QByteArray got = DamageMessage([&] { ParseCachePayload(payload); });
        QVERIFY2(got.startsWith("Damaged catalogue cache: ") && got.contains(message),
                 got.isEmpty() ? "no CacheDamaged" : got.constData());
    }

    // Up to the limits a catalogue reads whole.
    void limitsHoldWhatACatalogueHolds() {
        // The fixture already holds one product type and one language, so each loop adds one fewer
        // than the limit. The identifiers 2 to 10000 leave out the 1 already used, and the
        // languages 1 to 999 stay below the fixture's 1033.
        CatalogueCache c = SmallCatalogue();
        for (quint32 id = 2; id <= cache_format::kMaxProductTypes; ++id)
            c.productTypes.Add({id, "t", nullptr});
        for (quint32 lcid = 1; lcid < cache_format::kMaxLanguages; ++lcid)
            c.localNames.Add({"l", lcid});
        const CatalogueCache read = ParseCachePayload(PayloadOf(c));
        QCOMPARE(read.productTypes.Count(), cache_format::kMaxProductTypes);
        QCOMPARE(read.localNames.Count(), cache_format::kMaxLanguages);
    }

    void damagedFile_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("message");
        const QByteArray payload = PayloadOf(SampleCatalogue());
        const QByteArray f = CompressedPayload(payload);
        // XOR with a value other than zero changes the byte whatever it held, so the damage does
        // not depend on what the compressor wrote.
        auto patched = [&](qsizetype at, char xorWith) {
            QByteArray b = f;
            b[at] = char(b[at] ^ xorWith);
            return b;
        };
        QTest::newRow("empty") << QByteArray() << QByteArray("the file is empty");
        QTest::newRow("not zlib") << QByteArray("SQLite format 3\0", 16)
                                  << QByteArray("invalid near offset");
        // The first two bytes of a zlib stream, read as a big-endian number, must be a multiple of
        // 31; flipping one bit breaks that.
        QTest::newRow("bad header check") << patched(1, 0x01) << QByteArray("header check");
        // 0x7918 is 31 * 1000, so the header check passes and the method is what fails: the low
        // four bits are 9, where deflate is 8.
        QTest::newRow("not deflate")
            << QByteArray::fromHex("7918") + f.mid(2) << QByteArray("compression method");
        // 0x78F9 is 31 * 999, again a valid header check, with the preset dictionary bit 0x20 set
        // in the second byte.
        QTest::newRow("preset dictionary")
            << QByteArray::fromHex("78F9") + f.mid(2) << QByteArray("preset dictionary");
        // Byte 2 is the first of the deflate data. Bits 1 and 2 give the block type, and setting
        // both makes 3, which deflate reserves.
        QByteArray reserved = f;
        reserved[2] = char(reserved[2] | 0x06);
        QTest::newRow("reserved block type") << reserved << QByteArray("invalid block type");
        // What the inflater trips over depends on the byte hit, so only the word "invalid" is
        // expected.
        QTest::newRow("corrupt deflate data")
            << patched(f.size() / 2, 0x5A) << QByteArray("invalid");
        // The stream ends with a four-byte Adler-32 checksum of the inflated data. Changing it
        // leaves the data readable but must still count as damage, and so must its absence in the
        // next row.
        QTest::newRow("bad checksum")
            << patched(f.size() - 1, 0x01) << QByteArray("incorrect data check");
        QTest::newRow("checksum missing") << f.left(f.size() - 4) << QByteArray("ends early");
        QTest::newRow("cut in half") << f.left(f.size() / 2) << QByteArray("ends early");
        QTest::newRow("one byte after the stream")
            << f + "x" << QByteArray("1 bytes follow the compressed data");
        QTest::newRow("blocks after the stream")
            << f + QByteArray(3 * 4096, 'x') << QByteArray("bytes follow the compressed data");
        QTest::newRow("second stream after it")
            << f + f << QByteArray("bytes follow the compressed data");
    }
    void damagedFile() {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, message);
        // An empty message means that no CacheDamaged was thrown, hence the text shown on failure.
        const QByteArray got = DamageMessage([&] { InflateCache(file); });
        QVERIFY2(got.startsWith("Damaged catalogue cache: ") && got.contains(message),
                 got.isEmpty() ? "no CacheDamaged" : got.constData());

        // The file path reports the same.
        QTemporaryDir dir;
        QFile out(dir.filePath("LocalCache.db"));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(file);
        // QFile buffers its writes, so the file must be closed before it is read back by name.
        out.close();
        QVERIFY_THROWS_EXCEPTION(CacheDamaged, ReadCatalogueCacheFile(out.fileName()));
    }

    // A small file that inflates to a huge payload is stopped at the cap rather
    // than filling memory.
    void inflateBombStopsAtTheCap() {
        const QByteArray zeros(4 << 20, '\0');
        const QByteArray bomb = CompressedPayload(zeros);
        QVERIFY(bomb.size() < 8192);
        // The cap is inclusive: 4194304 bytes pass under a cap of 4194304, and a cap one byte
        // lower refuses the same data.
        QCOMPARE(InflateCache(bomb, {}, zeros.size()).size(), zeros.size());
        const QByteArray got = DamageMessage([&] { InflateCache(bomb, {}, zeros.size() - 1); });
        QVERIFY2(got.contains("inflates to more than 4194303 bytes"), got.constData());
    }
};

QTEST_GUILESS_MAIN(TestCacheDamaged)
#include "test_cache_damaged.moc"
