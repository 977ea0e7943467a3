/*
 * Builds a small catalogue in memory, turns catalogues into cache bytes or files, and checks that
 * two catalogues hold the same data. A round-trip test can write the sample, read it back with the
 * code under test and pass both to the comparison. For damage tests the payload can be built,
 * altered and then compressed as separate steps, and the error text of the failing read can be
 * caught for checking. Nothing is shared between calls: each sample is a new object.
 */
#pragma once

#include "catalogue/cache_format.h"
#include "catalogue/cache_writer.h"
#include "invented_catalogue.h"

#include <QBuffer>
#include <QTest>
#include <cstring>

// A small catalogue whose texts exercise what UTF-16 storage must keep:
// CJK, emoji surrogate pairs, an unpaired surrogate, quotes, bars, backslashes,
// control characters and empty texts, including an item without an ed2k hash.
inline CatalogueCache SampleCatalogue() {
    CatalogueCache c;
    c.Header.DatabaseVersion.Set(1, 0, 0, 12);
    c.Header.DatabaseUpdate = 45123.456789;
    c.Header.ApplicationUpdateLink = QStringLiteral("https://example.org/update?a=1&b=\"2\"");
    c.Header.HelpLink = QString();

    // The ids are out of order, 7 before 3, so a reader that sorted the records would fail the
    // comparison, which goes by position.
    c.productTypes.Add({7, QStringLiteral("Operating Systems"), nullptr});
    c.productTypes.Add({3, QString::fromUtf8("开发工具 | Tools"), nullptr});
    // The largest unsigned 32-bit id together with an empty name; no product name or item below
    // refers to it.
    c.productTypes.Add({0xFFFFFFFF, QString(), nullptr});

    // One variable feeds both the product name record and the first item's own copy of the text,
    // so the two cannot drift apart.
    const QString productName =
        invented::Name(invented::kSkylane, "😀", '"' + QString(invented::kField) + '"');
    c.productNames.Add({11, 7, productName, nullptr});
    c.productNames.Add({12, 3, QStringLiteral("Back\\slash\ttab\nline"), nullptr});

    ItemDetails a;
    a.ID = 100;
    a.DetailsName = invented::Name("中文版", invented::kGuild, "(x64) 🎉🎉");
    a.FileName = QStringLiteral("zh_cn_guild_x64.iso");
    a.DatePosted = 40179.5;
    a.SHA1 = QStringLiteral("2FD4E1C67A2D28FCED849EE1BB76E7391B93EB12");
    a.ISOCRC = QStringLiteral("C1D2E3F4");
    a.LCID = 2052;
    // This is 2 to the power of 32, one more than an unsigned 32-bit number can hold, so the size
    // survives only as text or in a wider type.
    a.FileSize = QStringLiteral("4294967296");
    a.FileID = QStringLiteral("31D6CFE0D16AE931B73C59D7E0C089C0");
    a.ProductTypeID = 7;
    a.ProductNameID = 11;
    a.LastUpdate = 44000.000011574;
    a.ProductType = QStringLiteral("Operating Systems");
    a.ProductName = productName;
    c.items.Add(a);

    // SHA1, ISOCRC, FileID and the two product texts are not assigned here, so this item also
    // covers fields left at their defaults.
    ItemDetails b; // multilingual, no ed2k hash on the server, odd texts
    b.ID = 101;
    b.DetailsName = QStringLiteral("Language | Pack ") + QChar(0xD800) + QStringLiteral(" end");
    b.FileName = QStringLiteral("lp.cab");
    b.DatePosted = -1.25;
    b.LCID = 0;
    b.FileSize = QStringLiteral("0");
    b.ProductTypeID = 3;
    b.ProductNameID = 12;
    // 0.1 has no exact binary form, so a detour through a float or a shortened decimal text would
    // change its bits and fail SameDouble.
    b.LastUpdate = 0.1;
    c.items.Add(b);

    c.localNames.Add({QString::fromUtf8("中文(中国)"), 2052});
    c.localNames.Add({QStringLiteral("English (United States)"), 1033});
    return c;
}

// The message of the CacheDamaged that `read` throws, or an empty array when
// the read passes.
template <typename F> QByteArray DamageMessage(F&& read) {
    try {
        read();
    } catch (const CacheDamaged& e) {
        // The text is copied into the returned array, so it outlives the exception. An exception
        // of another type is not caught and reaches the caller.
        return e.what();
    }
    return {};
}

// Compares bit patterns, because QCOMPARE on doubles allows a small difference. It follows that
// 0.0 and -0.0 count as different, while a NaN equals a NaN with the same bits.
inline bool SameDouble(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Field by field, in order; QVERIFY/QCOMPARE report the first difference.
inline void CompareCatalogues(const CatalogueCache& actual, const CatalogueCache& expected) {
    // A failing check returns from this function only, not from the test that called it; a caller
    // that must stop there has to ask QTest::currentTestFailed().
    QCOMPARE(actual.Header.DatabaseVersion.Text(), expected.Header.DatabaseVersion.Text());
    QVERIFY(SameDouble(actual.Header.DatabaseUpdate, expected.Header.DatabaseUpdate));
    QCOMPARE(actual.Header.ApplicationUpdateLink, expected.Header.ApplicationUpdateLink);
    QCOMPARE(actual.Header.HelpLink, expected.Header.HelpLink);

    // The counts have to be compared before the walk: the loop ends with the expected list, and a
    // shorter actual list would leave `t` null while it is still dereferenced.
    QCOMPARE(actual.productTypes.Count(), expected.productTypes.Count());
    auto* t = actual.productTypes.Head();
    for (auto* e = expected.productTypes.Head(); e; e = e->next.get(), t = t->next.get()) {
        QCOMPARE(t->record->ID, e->record->ID);
        QCOMPARE(t->record->ProductType, e->record->ProductType);
    }
    QCOMPARE(actual.productNames.Count(), expected.productNames.Count());
    auto* n = actual.productNames.Head();
    for (auto* e = expected.productNames.Head(); e; e = e->next.get(), n = n->next.get()) {
        QCOMPARE(n->record->ID, e->record->ID);
        QCOMPARE(n->record->ProductTypeID, e->record->ProductTypeID);
        QCOMPARE(n->record->ProductName, e->record->ProductName);
    }
    QCOMPARE(actual.items.Count(), expected.items.Count());
    for (quint32 i = 0; i < expected.items.Count(); ++i) {
        const ItemDetails x = actual.items.At(i).Details();
        const ItemDetails y = expected.items.At(i).Details();
        QCOMPARE(x.ID, y.ID);
        QCOMPARE(x.DetailsName, y.DetailsName);
        QCOMPARE(x.FileName, y.FileName);
        QVERIFY(SameDouble(x.DatePosted, y.DatePosted));
        QCOMPARE(x.SHA1, y.SHA1);
        QCOMPARE(x.ISOCRC, y.ISOCRC);
        QCOMPARE(x.LCID, y.LCID);
        QCOMPARE(x.FileSize, y.FileSize);
        QCOMPARE(x.FileID, y.FileID);
        QCOMPARE(x.ProductTypeID, y.ProductTypeID);
        QCOMPARE(x.ProductNameID, y.ProductNameID);
        QVERIFY(SameDouble(x.LastUpdate, y.LastUpdate));
        QCOMPARE(x.ProductType, y.ProductType);
        QCOMPARE(x.ProductName, y.ProductName);
    }
    QCOMPARE(actual.localNames.Count(), expected.localNames.Count());
    auto* l = actual.localNames.Head();
    for (auto* e = expected.localNames.Head(); e; e = e->next.get(), l = l->next.get()) {
        QCOMPARE(l->record->LCID, e->record->LCID);
        QCOMPARE(l->record->LanguageName, e->record->LanguageName);
    }
}

// Writes `c` as a cache file, the way the download does.
inline void WriteCacheFile(const QString& path, const CatalogueCache& c) {
    WriteCatalogueCache(path, c.Header, c.productTypes, c.productNames, c.items, c.localNames);
}

// The uncompressed bytes, which a test can change before handing them to CompressedPayload.
inline QByteArray PayloadOf(const CatalogueCache& c) {
    return BuildCachePayload(c.Header, c.productTypes, c.productNames, c.items, c.localNames);
}

// A cache file's bytes for `payload`, compressed as the writer does.
inline QByteArray CompressedPayload(const QByteArray& payload) {
    // The buffer writes to its own internal array, and the array returned stays valid after the
    // buffer is gone.
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    CompressCachePayload(payload, out);
    return out.data();
}
