// Loading LocalCache.db into Info and the four browsed lists, without a window.

#include "catalogue/cache_writer.h"
#include "catalogue/catalogue_loader.h"
#include "support/cache_fixtures.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct Browsed {
    ProductTypes types;
    ProductNames names;
    Items items;
    LocalNames languages;
    BrowsedCatalogue Lists() { return {types, names, items, languages}; }
};

} // namespace

class TestCatalogueLoader : public QObject {
    Q_OBJECT
private slots:
    void outcomes();
};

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

QTEST_GUILESS_MAIN(TestCatalogueLoader)
#include "test_catalogue_loader.moc"
