/*
 * Pins down the bytes of the catalogue cache and what a failed read or write leaves behind. The
 * first tests compare payloads with hand-written hex, so a mistake shared by writer and reader
 * still shows. The round trip then goes through a real file, which zlib has to decompress to the
 * same payload before the reader is tried on it. The remaining tests provoke failures and check
 * which exception comes out, what it says, and that the folder holds only what it held before.
 * Tests that touch the disk use their own temporary folder, so they share no state and can run in
 * any order.
 */
#include "catalogue/cache_reader.h"
#include "catalogue/cache_writer.h"
#include "support/cache_fixtures.h"
#include "support/file_size_limit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <zlib.h>

namespace {

// A file that cannot be opened gives the same empty array as a file with no content, so the result
// alone does not tell the two apart.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// zlib's own one-shot decompressor, independent of the reader under test.
QByteArray Uncompress(const QByteArray& file, qsizetype expectedSize) {
    QByteArray out(expectedSize, '\0');
    // uncompress() reads the buffer's capacity from size and stores the number of bytes it
    // produced there, so a stream that ends up shorter than expected is noticed below.
    uLongf size = uLongf(expectedSize);
    const int rc = uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                              reinterpret_cast<const Bytef*>(file.constData()), uLong(file.size()));
    // On failure the caller gets a readable text in place of the output, so its comparison with
    // the payload fails and the test log says why.
    return rc == Z_OK && qsizetype(size) == expectedSize ? out : QByteArray("uncompress failed");
}

CatalogueCache ManyItems(int n) {
    CatalogueCache c = SampleCatalogue();
    for (int i = 0; i < n; ++i) {
        ItemDetails item;
        item.ID = quint32(1000 + i);
        item.DetailsName = QStringLiteral("Item %1 ").arg(i) + QString::fromUtf8("测试");
        // The cast makes this a 64-bit product, so it does not wrap at 32 bits: i = 1 gives
        // "9e3779b1" and i = 2 gives "13c6ef362". The digits differ from item to item, which keeps
        // the compressed file from shrinking to almost nothing.
        item.SHA1 = QString::number(quint64(i) * 2654435761u, 16);
        // Dividing by 7.0 gives mostly fractions that a double cannot hold exactly, such as
        // 40000.142857... for i = 1, so the date has to survive as stored bits; i = 7 gives
        // exactly 40001.
        item.DatePosted = 40000 + i / 7.0;
        c.items.Add(std::move(item));
    }
    return c;
}

} // namespace

class TestCacheFile : public QObject {
    Q_OBJECT
private slots:
    void smallestPayload() {
        CatalogueCache empty;
        empty.Header.DatabaseVersion.Set(1, 0, 0, 12);
        // Four 32-bit version parts (16 bytes), the update date as a double (8), two empty strings
        // that are just their lengths (8) and four list counts (16) make 48 bytes. Numbers are
        // little-endian, so 12 is 0C000000. fromHex() skips the spaces.
        const QByteArray expected = QByteArray::fromHex("01000000"
                                                        "00000000"
                                                        "00000000"
                                                        "0C000000"
                                                        "0000000000000000"
                                                        "00000000 00000000"
                                                        "00000000 00000000 00000000 00000000");
        QCOMPARE(expected.size(), 48);
        QCOMPARE(PayloadOf(empty).toHex(' '), expected.toHex(' '));

        // The reader is given the hand-written bytes rather than the writer's output, so this half
        // of the test does not depend on PayloadOf().
        const CatalogueCache back = ParseCachePayload(expected);
        QCOMPARE(back.Header.DatabaseVersion.Text(), QStringLiteral("1.0.0.12"));
        QCOMPARE(back.productTypes.Count() + back.productNames.Count() + back.items.Count() +
                     back.localNames.Count(),
                 0u);
    }

    // Strings are a byte length then UTF-16LE code units, as stored, with no
    // conversion: surrogate pairs and unpaired surrogates survive alike.
    void stringEncoding_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("All") << "All" << QByteArray::fromHex("06000000 41006C006C00");
        QTest::newRow("empty") << "" << QByteArray::fromHex("00000000");
        QTest::newRow("CJK") << QString::fromUtf8("中") << QByteArray::fromHex("02000000 2D4E");
        // U+1F600 is the surrogate pair D83D DE00. Each unit is stored low byte first, giving 3DD8
        // 00DE, and the length is 4 because it counts bytes, not characters.
        QTest::newRow("emoji pair")
            << QString::fromUtf8("😀") << QByteArray::fromHex("04000000 3DD8 00DE");
        QTest::newRow("unpaired surrogate")
            << QString(QChar(0xDC00)) << QByteArray::fromHex("02000000 00DC");
    }
    void stringEncoding() {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        CatalogueCache c;
        c.Header.HelpLink = text;
        const QByteArray payload = PayloadOf(c);
        // The help link follows the 24 fixed bytes and the empty update link.
        QCOMPARE(payload.mid(28, bytes.size()).toHex(' '), bytes.toHex(' '));
        // Comparing the parsed text as well shows that the reader undoes the encoding, including
        // for the lone DC00, which a detour through UTF-8 would replace.
        QCOMPARE(ParseCachePayload(payload).Header.HelpLink, text);
    }

    // The record layouts in the file, field by field; a round trip alone would
    // not notice two fields swapped in both writer and reader.
    void recordLayouts() {
        CatalogueCache c;
        // Each byte of this ID differs, so the expected 04030201 proves the byte order. The other
        // fields also get values of their own, so two swapped fields cannot produce the same
        // bytes.
        c.productTypes.Add({0x01020304, QStringLiteral("T"), nullptr});
        c.productNames.Add({0x11, 0x22, QStringLiteral("N"), nullptr});
        ItemDetails i;
        i.ID = 0xA1;
        i.ProductNameID = 0xA2;
        i.ProductTypeID = 0xA3;
        i.LCID = 0x0804;
        i.LastUpdate = 1.0;  // 3FF0000000000000
        i.DatePosted = -2.0; // C000000000000000
        i.DetailsName = "d";
        i.ProductName = "n";
        i.ProductType = "t";
        i.FileName = "f";
        i.SHA1 = "s";
        i.ISOCRC = "c";
        i.FileSize = "z";
        i.FileID = ""; // NULL on the server
        c.items.Add(i);
        // The struct takes the name first, but the file stores the LCID first: 09040000, then
        // length 2 and "L". Reordering one side to match the other would change the format.
        c.localNames.Add({QStringLiteral("L"), 0x0409});
        // Skips the 24 fixed bytes and the two 4-byte lengths of the links, both empty here, so
        // the comparison starts at the product type count.
        const QByteArray sections = PayloadOf(c).mid(32);
        const QByteArray expected =
            QByteArray::fromHex("01000000 04030201 02000000 5400"
                                "01000000 11000000 22000000 02000000 4E00"
                                "01000000 A1000000 A2000000 A3000000 04080000"
                                "000000000000F03F 00000000000000C0"
                                "02000000 6400 02000000 6E00 02000000 7400 02000000 6600"
                                "02000000 7300 02000000 6300 02000000 7A00 00000000"
                                "01000000 09040000 02000000 4C00");
        QCOMPARE(sections.toHex(' '), expected.toHex(' '));
    }

    void headerAlone_data() {
        QTest::addColumn<QList<quint32>>("parts");
        QTest::addColumn<QString>("text");
        QTest::newRow("current format") << QList<quint32>{1, 0, 0, 12} << "1.0.0.12";
        QTest::newRow("other format") << QList<quint32>{1, 0, 0, 13} << "1.0.0.13";
        // The largest 32-bit value would come out as -1 if a part were handled as a signed int on
        // its way to the text.
        QTest::newRow("large parts")
            << QList<quint32>{4294967295u, 0, 0, 12} << "4294967295.0.0.12";
    }
    // A cache of another format version must be recognisable even when the
    // rest of it does not follow this layout.
    void headerAlone() {
        QFETCH(QList<quint32>, parts);
        QFETCH(QString, text);
        CatalogueCache c = SampleCatalogue();
        c.Header.DatabaseVersion.Set(parts[0], parts[1], parts[2], parts[3]);
        QByteArray payload = PayloadOf(c);
        // Counts 24 fixed bytes, the update link with its length, and the help link's length
        // alone. It therefore marks the end of the header only while the sample's help link is
        // empty; giving the sample a help link means adding its bytes here.
        const qsizetype headerSize = 24 + 4 + 2 * c.Header.ApplicationUpdateLink.size() + 4;
        payload.truncate(headerSize);
        // The four FF bytes stand where the first list count would be and read as 4294967295, so
        // the full parse below must fail although the header parse succeeds.
        payload.append("\xFF\xFF\xFF\xFF something else entirely");
        const CatalogueCacheHeader h = ParseCacheHeader(payload);
        QCOMPARE(h.DatabaseVersion.Text(), text);
        QCOMPARE(h.DatabaseVersion.Part1(), parts[0]);
        QCOMPARE(h.DatabaseVersion.Part4(), parts[3]);
        QVERIFY(SameDouble(h.DatabaseUpdate, c.Header.DatabaseUpdate));
        QCOMPARE(h.ApplicationUpdateLink, c.Header.ApplicationUpdateLink);
        QCOMPARE(h.HelpLink, c.Header.HelpLink);
        QVERIFY_THROWS_EXCEPTION(CacheDamaged, ParseCachePayload(payload));
    }

    void roundTrip_data() {
        QTest::addColumn<int>("extraItems");
        QTest::newRow("sample") << 0;
        QTest::newRow("many blocks") << 3000;
    }
    void roundTrip() {
        QFETCH(int, extraItems);
        const CatalogueCache written = ManyItems(extraItems);
        QTemporaryDir dir;
        const QString path = dir.filePath(cache_format::kFileName);
        WriteCatalogueCache(path, written.Header, written.productTypes, written.productNames,
                            written.items, written.localNames);

        const QByteArray file = ReadAll(path);
        const QByteArray payload = PayloadOf(written);
        QCOMPARE(file.left(2).toHex(), QByteArray("78da"));
        // Checked with zlib before the reader sees the file, so a stream that only our own reader
        // accepts would fail here.
        QCOMPARE(Uncompress(file, payload.size()), payload);
        // zlib reads it, and it is no larger than zlib's own level 9 makes it.
        uLongf zlibSize = compressBound(uLong(payload.size()));
        // compressBound() gives the worst-case size for the buffer. compress2() then overwrites
        // zlibSize with the real length, which is the figure compared below.
        QByteArray zlibFile(qsizetype(zlibSize), Qt::Uninitialized);
        QCOMPARE(compress2(reinterpret_cast<Bytef*>(zlibFile.data()), &zlibSize,
                           reinterpret_cast<const Bytef*>(payload.constData()),
                           uLong(payload.size()), 9),
                 Z_OK);
        QVERIFY2(file.size() <= qsizetype(zlibSize),
                 qPrintable(QStringLiteral("%1 > %2").arg(file.size()).arg(zlibSize)));

        int blocks = 0;
        const CatalogueCache read = ReadCatalogueCacheFile(path, [&] { ++blocks; });
        CompareCatalogues(read, written);
        // A failed check inside CompareCatalogues() returns only from that helper, so the test has
        // to ask whether it failed and stop by itself.
        if (QTest::currentTestFailed())
            return;
        // The file size in MiB, rounded up, is the least number of callbacks expected: a file of 1
        // byte needs one, a file of 1048577 bytes needs two.
        QVERIFY(blocks >= int((file.size() + (1 << 20) - 1) >> 20));
        // The reader hands lists back ready to iterate from the first record.
        QCOMPARE(read.items.Cursor(), read.items.Head());
        QCOMPARE(read.items.Current()->ID(), read.items.At(0).ID());
        QVERIFY(!read.items.Eof());
    }

    void missingFileIsNotDamage() {
        QTemporaryDir dir;
        QVERIFY_THROWS_EXCEPTION(CacheMissing, ReadCatalogueCacheFile(dir.filePath("none.db")));
        // Creates a file of zero bytes. It exists, so reading it must report damage, while the
        // absent file above must report that it is missing.
        QFile empty(dir.filePath("empty.db"));
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();
        QVERIFY_THROWS_EXCEPTION(CacheDamaged, ReadCatalogueCacheFile(empty.fileName()));
    }

    void missingFolderFailsTheWrite() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("missing/") + cache_format::kFileName);
        const CatalogueCache next = SampleCatalogue();
        try {
            WriteCatalogueCache(path, next.Header, next.productTypes, next.productNames, next.items,
                                next.localNames);
            QFAIL("no CacheWriteError");
        } catch (const CacheWriteError& e) {
            QVERIFY2(QByteArray(e.what()).contains("No such file or directory"), e.what());
        }
        // Hidden files are listed too, so a leftover temporary file with a leading dot would also
        // be found.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{});
    }

    // Texts longer than their columns allow (a server whose columns were
    // widened) can make a payload larger than a load admits for its item
    // count: such a catalogue is refused with the reason and never written,
    // at once or as the download streams it, and the previous cache stays.
    void catalogueALoadWouldRefuseIsNotWritten() {
        QTemporaryDir dir;
        const QString path = dir.filePath(cache_format::kFileName);
        const CatalogueCache old = SampleCatalogue();
        WriteCacheFile(path, old);
        const QByteArray before = ReadAll(path);
        CatalogueCache wide = SampleCatalogue();
        // Each name takes 400,000 bytes in UTF-16, so ten items add about 4 MB of text while
        // raising the item count by only ten.
        for (qsizetype i = 0; i < 10; ++i) {
            ItemDetails item = wide.items.At(0).Details();
            item.DetailsName = QString(200'000, QLatin1Char('w'));
            wide.items.Add(item);
        }
        // Turns the outcome into text, so that both ways of writing go through the same checks:
        // the reason if the write threw, "written" if it did not.
        const auto refused = [](const std::function<void()>& write) {
            try {
                write();
            } catch (const CacheWriteError& e) {
                return QString::fromUtf8(e.what());
            }
            return QStringLiteral("written");
        };
        const QString atOnce = refused([&] {
            WriteCatalogueCache(path, wide.Header, wide.productTypes, wide.productNames, wide.items,
                                wide.localNames);
        });
        // The refusal may come from the constructor, AddItem() or Save(). All three run inside the
        // lambda, so the writer is destroyed before the folder is inspected.
        const QString streamed = refused([&] {
            StreamingCacheWriter writer(path, wide.Header, wide.productTypes, wide.productNames);
            wide.items.ForEach([&](const ItemRecord& r) { writer.AddItem(r.Details()); });
            writer.Save(wide.localNames);
        });
        for (const QString& said : {atOnce, streamed}) {
            QVERIFY2(said.contains("more than a cache may hold"), qPrintable(said));
            QCOMPARE(ReadAll(path), before);
            QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                     QStringList{cache_format::kFileName});
        }
    }

    // A disk that fills up at any of the last 20 KB of the new cache, the
    // final flush included, fails the write with the system's reason and
    // leaves the previous cache byte for byte, with nothing beside it.
    void fullDiskKeepsPreviousCache() {
        QTemporaryDir dir;
        const QString path = dir.filePath(cache_format::kFileName);
        const CatalogueCache old = SampleCatalogue();
        WriteCatalogueCache(path, old.Header, old.productTypes, old.productNames, old.items,
                            old.localNames);
        const QByteArray before = ReadAll(path);
        const CatalogueCache next = ManyItems(3000);
        // Writes the new catalogue once without a limit to learn its exact file size. The scratch
        // file is removed again because the folder listings below expect the cache alone.
        const QString scratch = dir.filePath("scratch.db");
        WriteCatalogueCache(scratch, next.Header, next.productTypes, next.productNames, next.items,
                            next.localNames);
        const qint64 size = QFileInfo(scratch).size();
        QVERIFY(QFile::remove(scratch));
        QVERIFY(size > 20 * 1024);

        // Catches the exception here and returns its text, so that a failed check can report the
        // reason together with the cut that caused it.
        const auto write = [&] {
            try {
                WriteCatalogueCache(path, next.Header, next.productTypes, next.productNames,
                                    next.items, next.localNames);
                return QStringLiteral("written");
            } catch (const CacheWriteError& e) {
                return QString::fromUtf8(e.what());
            }
        };
        for (const qint64 cut : CutPointsNearTheEnd(size)) {
            const QString said = RunWithFileSizeLimit(cut, write);
            // The size limit stands in for a full disk, so the system's reason is "File too
            // large". The message must also name the cache file.
            QVERIFY2(said.contains("LocalCache.db") && said.contains("File too large"),
                     qPrintable(QStringLiteral("cut at %1: %2").arg(cut).arg(said)));
            QVERIFY2(ReadAll(path) == before, qPrintable(QStringLiteral("cut at %1").arg(cut)));
            QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                     QStringList{cache_format::kFileName});
        }
        // With room for exactly the whole file the same write succeeds, which shows that the
        // failures above came from the missing bytes. This relies on the writer producing the same
        // length for the same catalogue.
        QCOMPARE(RunWithFileSizeLimit(size, write), QStringLiteral("written"));
        QCOMPARE(QFileInfo(path).size(), size);
    }
};

QTEST_GUILESS_MAIN(TestCacheFile)
#include "test_cache_file.moc"
