// Loading LocalCache.db into Info and the four browsed lists, without a window.

#include "catalogue/cache_check.h"
#include "catalogue/cache_writer.h"
#include "catalogue/catalogue_loader.h"
#include "support/cache_fixtures.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <zlib.h>

namespace {

struct Browsed {
    ProductTypes types;
    ProductNames names;
    Items items;
    LocalNames languages;
    BrowsedCatalogue Lists() { return {types, names, items, languages}; }
};

// The sample with enough items for the writer to compress them in several
// pieces.
const CatalogueCache& ManyPieces() {
    static const CatalogueCache c = [] {
        CatalogueCache many = SampleCatalogue();
        for (quint32 i = 0; i < 40000; ++i) {
            ItemDetails item = many.items.At(i % 2).Details();
            item.ID = 1000 + i;
            item.DetailsName += QString::number(i * 7919u % 100003u);
            item.FileName = QStringLiteral("file_%1.iso").arg(i);
            item.SHA1 = QString::number(quint64(i) * 0x9E3779B97F4A7C15ull, 16).toUpper();
            many.items.Add(item);
        }
        return many;
    }();
    return c;
}

// Every text at its column's width, the items alike: a file that inflates
// far more than a catalogue of varied names, as a real one of like names may.
CatalogueCache AtTheWidths(const Version& version, int itemCount) {
    const auto text = [](int chars, char c) { return QString(chars, QLatin1Char(c)); };
    const QString longText = text(text_width::kLongChars, 'n');
    const QString shortText = text(text_width::kShortChars, '7');
    CatalogueCache c;
    c.Header.DatabaseVersion = version;
    c.Header.ApplicationUpdateLink = c.Header.HelpLink = longText;
    c.productTypes.Add({1, longText, nullptr});
    c.productNames.Add({1, 1, longText, nullptr});
    ItemDetails item;
    item.DetailsName = item.ProductName = item.ProductType = item.FileName = longText;
    item.SHA1 = item.ISOCRC = item.FileSize = item.FileID = shortText;
    for (int i = 0; i < itemCount; ++i) {
        item.ID = quint32(i);
        c.items.Add(item);
    }
    for (quint32 lcid = 1; lcid <= 3; ++lcid)
        c.localNames.Add({longText, lcid});
    return c;
}

QByteArray FileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void PutFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

} // namespace

class TestCatalogueLoader : public QObject {
    Q_OBJECT
private slots:
    void outcomes();
    void replacesShownCatalogueOnceChecked_data();
    void replacesShownCatalogueOnceChecked();
    void catalogueAtTheColumnWidthsLoads();
};

// What the download may write, every text at its column's width, loads
// whatever its file's size: with nothing on show, in place of a shown
// catalogue, as the published file's check and as the tool reads it.
void TestCatalogueLoader::catalogueAtTheColumnWidthsLoads() {
    QTemporaryDir dir;
    Info info;
    info.SetUp(dir.path(), QString());
    const CatalogueCache wide = AtTheWidths(info.DatabaseVersion, 3000);
    WriteCacheFile(info.LocalCachePath, wide);
    const qint64 fileSize = QFileInfo(info.LocalCachePath).size();
    const qint64 payloadSize = PayloadOf(wide).size();
    QVERIFY2(payloadSize > 100 * fileSize && payloadSize > (24 << 20),
             qPrintable(QStringLiteral("%1 bytes from %2").arg(payloadSize).arg(fileSize)));

    CompareCatalogues(ReadCatalogueCacheFile(info.LocalCachePath), wide);
    QFile file(info.LocalCachePath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    CheckCacheFile(file, info.DatabaseVersion.Text());
    for (const bool shown : {false, true}) {
        Browsed browsed;
        if (shown)
            browsed.items.Add(ItemDetails{});
        QCOMPARE(LoadCatalogueCache(info, browsed.Lists()), CatalogueLoad::Loaded);
        QCOMPARE(browsed.items.Count(), 3000u);
        QCOMPARE(browsed.items.At(2999).FileName(), wide.items.At(0).FileName());
    }
}

// Missing and other-format caches change nothing; a damaged one throws before
// anything changes; a sound one replaces Info's date and links and the lists,
// "All" first, telling its hooks in order.
void TestCatalogueLoader::outcomes() {
    QTemporaryDir dir;
    Info info;
    info.SetUp(dir.path(), QString());
    Browsed browsed;
    browsed.items.Add(ItemDetails{});
    QCOMPARE(LoadCatalogueCache(info, browsed.Lists()), CatalogueLoad::Missing);
    QCOMPARE(browsed.items.Count(), 1u);

    CatalogueCache other = SampleCatalogue();
    other.Header.DatabaseVersion.Set(1, 0, 0, 13);
    WriteCacheFile(info.LocalCachePath, other);
    QCOMPARE(LoadCatalogueCache(info, browsed.Lists()), CatalogueLoad::OtherFormat);
    QCOMPARE(browsed.items.Count(), 1u);
    QCOMPARE(info.DatabaseUpdate, 0.0);

    QFile damaged(info.LocalCachePath);
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    damaged.write("not a cache");
    damaged.close();
    QVERIFY_THROWS_EXCEPTION(CacheDamaged, LoadCatalogueCache(info, browsed.Lists()));
    QCOMPARE(browsed.items.Count(), 1u);

    const CatalogueCache sample = SampleCatalogue();
    WriteCacheFile(info.LocalCachePath, sample);
    QStringList told;
    CatalogueLoadHooks hooks;
    hooks.replacing = [&] {
        // The old catalogue is still there while its views let go of it.
        told << QStringLiteral("replacing %1").arg(browsed.items.Count());
    };
    QCOMPARE(LoadCatalogueCache(info, browsed.Lists(), hooks), CatalogueLoad::Loaded);
    QCOMPARE(info.DatabaseUpdate, sample.Header.DatabaseUpdate);
    QCOMPARE(info.HelpLink, sample.Header.HelpLink);
    QCOMPARE(browsed.types.Count(), sample.productTypes.Count() + 1);
    QCOMPARE(browsed.types.Head()->record->ProductType, QString("All"));
    QCOMPARE(browsed.items.Count(), sample.items.Count());
    QCOMPARE(browsed.names.Count(), sample.productNames.Count());
    QCOMPARE(browsed.languages.Count(), sample.localNames.Count());
    QCOMPARE(told, QStringList{"replacing 1"});
    QCOMPARE(browsed.items.At(0).DetailsName(), sample.items.At(0).DetailsName());
}

// With a catalogue on show, the file is checked before it is let go (the two
// payloads never held at once): a sound file, whether of the writer's pieces,
// with the item count the download fills in last, or one zlib stream of
// another writer, is loaded whole; a damaged one leaves the shown catalogue
// untouched and is named as a load with nothing on show names it.
void TestCatalogueLoader::replacesShownCatalogueOnceChecked_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("sound");
    QTest::newRow("pieces") << "pieces" << true;
    QTest::newRow("count filled in") << "streamed" << true;
    QTest::newRow("one zlib stream") << "zlib" << true;
    QTest::newRow("cut short") << "cut" << false;
    QTest::newRow("bytes after it") << "appended" << false;
    QTest::newRow("wrong checksum") << "checksum" << false;
    QTest::newRow("a byte changed") << "flipped" << false;
}

namespace {

// The many-pieces catalogue written at `path` the way `file` names.
void WriteAs(const QString& file, const QString& path) {
    const CatalogueCache& many = ManyPieces();
    if (file == "streamed") {
        StreamingCacheWriter writer(path, many.Header, many.productTypes, many.productNames);
        many.items.ForEach([&](const ItemRecord& item) { writer.AddItem(item.Details()); });
        writer.Save(many.localNames);
        return;
    }
    if (file == "zlib") {
        const QByteArray payload = PayloadOf(many);
        QByteArray out(qsizetype(compressBound(uLong(payload.size()))), '\0');
        uLongf size = uLongf(out.size());
        QCOMPARE(compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                           reinterpret_cast<const Bytef*>(payload.constData()),
                           uLong(payload.size()), 6),
                 Z_OK);
        out.resize(qsizetype(size));
        PutFile(path, out);
        return;
    }
    WriteCacheFile(path, many);
    QByteArray bytes = FileBytes(path);
    if (file == "cut")
        bytes.truncate(bytes.size() * 3 / 5);
    else if (file == "appended")
        bytes.append("xyz");
    else if (file == "checksum")
        bytes[bytes.size() - 1] = char(bytes[bytes.size() - 1] ^ 1);
    else if (file == "flipped")
        bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x10);
    PutFile(path, bytes);
}

// The writer's files are checked piece by piece; another's stream of a few
// megabytes is one piece. Read from the file a few kilobytes at a time, it is
// the same.
void CheckPieces(const QString& path, bool onePiece) {
    const CatalogueCache& many = ManyPieces();
    const CheckedCache checked =
        CheckCacheStream(FileBytes(path), many.Header.DatabaseVersion.Text());
    QVERIFY(checked.walked);
    QCOMPARE(checked.payloadSize, qint64(PayloadOf(many).size()));
    QCOMPARE(checked.pieces.size() >= 2, !onePiece);
    QFile opened(path);
    QVERIFY(opened.open(QIODevice::ReadOnly));
    FileInput input(opened, 4096);
    const CheckedCache fromFile = CheckCacheStream(input, many.Header.DatabaseVersion.Text());
    QCOMPARE(fromFile.payloadSize, checked.payloadSize);
    QCOMPARE(fromFile.pieces.size(), checked.pieces.size());
    for (size_t i = 0; i < checked.pieces.size(); ++i) {
        QCOMPARE(fromFile.pieces[i].to, checked.pieces[i].to);
        QCOMPARE(fromFile.pieces[i].adler, checked.pieces[i].adler);
    }
}

// The browsed lists, as the catalogue they hold ("All" left out).
CatalogueCache Shown(Browsed& shown, const CatalogueCacheHeader& header) {
    CatalogueCache loaded;
    loaded.Header = header;
    loaded.productNames = std::move(shown.names);
    loaded.items = std::move(shown.items);
    loaded.localNames = std::move(shown.languages);
    shown.types.First();
    shown.types.Next(); // past "All"
    for (; !shown.types.Eof(); shown.types.Next())
        loaded.productTypes.Add(*shown.types.Current());
    return loaded;
}

} // namespace

void TestCatalogueLoader::replacesShownCatalogueOnceChecked() {
    QFETCH(QString, file);
    QFETCH(bool, sound);
    QTemporaryDir dir;
    Info info;
    info.SetUp(dir.path(), QString());
    const CatalogueCache& many = ManyPieces();
    WriteAs(file, info.LocalCachePath);
    if (sound)
        CheckPieces(info.LocalCachePath, file == "zlib");
    if (QTest::currentTestFailed())
        return;

    Browsed shown;
    shown.items.Add(ItemDetails{});
    bool replaced = false;
    CatalogueLoadHooks hooks;
    hooks.replacing = [&] { replaced = true; };
    if (sound) {
        QCOMPARE(LoadCatalogueCache(info, shown.Lists(), hooks), CatalogueLoad::Loaded);
        QVERIFY(replaced);
        CompareCatalogues(Shown(shown, many.Header), many);
        return;
    }
    const QByteArray said = DamageMessage([&] { LoadCatalogueCache(info, shown.Lists(), hooks); });
    QVERIFY(!said.isEmpty());
    QVERIFY(!replaced);
    QCOMPARE(shown.items.Count(), 1u);
    Browsed empty;
    const QByteArray atOnce = DamageMessage([&] { LoadCatalogueCache(info, empty.Lists()); });
    if (file != "flipped")
        QCOMPARE(said, atOnce);
    // Read a few kilobytes at a time, the file is read again from the top
    // when the quick way gives up, and named the same.
    QFile opened(info.LocalCachePath);
    QVERIFY(opened.open(QIODevice::ReadOnly));
    FileInput input(opened, 4096);
    QCOMPARE(DamageMessage([&] { CheckCacheStream(input, many.Header.DatabaseVersion.Text()); }),
             said);
}

QTEST_GUILESS_MAIN(TestCatalogueLoader)
#include "test_catalogue_loader.moc"
