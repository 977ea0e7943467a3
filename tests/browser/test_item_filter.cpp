/*
 * These tests check which catalogue items pass a filter by keyword, by category and by whether
 * they can be downloaded. Each one fills an Items list, builds an ItemTable from it and runs a
 * filter over the table. The filter yields row indexes, which Passed turns into item IDs, so a
 * comparison covers the order as well as the choice. Keywords are also tested directly on the
 * records through KeywordTest, because both ways must give the same answer. The last test covers a
 * table of 150000 items and cancelling.
 */
#include "browser/item_filter.h"
#include "browser/item_table.h"
#include "invented_catalogue.h"
#include "support/items.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {

using Ids = QList<quint32>;

const QString kSkylane = invented::kSkylane;

// Items chosen so that each keyword rule has something to find and something
// that only looks similar: the brand Skylane starts item 1's name and follows
// a blank in item 2's; only the file name of item 1 has it in lower case.
void FillKeywordItems(Items& items) {
    const QString product =
        invented::Name(invented::kSkylane, invented::kWave6, invented::kCitadel);
    // The file name is the product name in lower case with underscores for blanks, so a keyword
    // containing a blank cannot match there.
    ItemDetails a = CatalogueItem(1, product + " (x64) - DVD (English)",
                                  "en_" + product.toLower().replace(' ', '_') + "_x64_dvd.iso",
                                  "1024", "31D6CFE0D16AE931B73C59D7E0C089C0");
    a.SHA1 = "2FD4E1C67A2D28FCED849EE1BB76E7391B93EB12";
    a.ISOCRC = "C1D2E3F4";
    items.Add(a);
    items.Add(
        CatalogueItem(2, invented::Name(invented::kQuillo, "for", invented::kSkylane, "ISO image"),
                      "quillo_32.img", "4096", "AB"));
    items.Add(CatalogueItem(3, "Tool 1024 edition", "tool.zip", "77"));
    items.Add(CatalogueItem(4, QString::fromUtf8("中文版 Straße edition"), "zh.iso", "5", "CD"));
    items.Add(CatalogueItem(5, "Grass cutter", "grass.exe", "6"));
    items.Add(CatalogueItem(6, "Notes on ed2k://|file|x|5|/ links", "notes.txt", "7"));
    // Same size and hash as item 1 under another name: a pasted link finds both.
    items.Add(CatalogueItem(7, "Renamed copy", "renamed.iso", "1024",
                            "31D6CFE0D16AE931B73C59D7E0C089C0"));
}

// "sKyLaNe" from "Skylane".
QString AlternatingCase(const QString& text) {
    QString out = text.toLower();
    for (qsizetype i = 1; i < out.size(); i += 2)
        out[i] = out[i].toUpper();
    return out;
}

// Filter is called without a cancel flag, so there is a result to dereference. An index is a row
// of the table, not an item ID, hence the lookup through Item().
Ids Passed(const ItemTable& table, const ItemFilter& filter) {
    Ids ids;
    const std::vector<int> passed = *table.Filter(filter);
    for (const int index : passed)
        ids.append(table.Item(index).ID());
    return ids;
}

} // namespace

class TestItemFilter : public QObject {
    Q_OBJECT
private slots:
    void keyword_data();
    void keyword();
    void keywordAsciiPathMatchesUpperCasedSearch();
    void category_data();
    void category();
    void downloadState_data();
    void downloadState();
    void largeTableKeepsListOrderAndCanBeCancelled();
};

void TestItemFilter::keyword_data() {
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<Ids>("expected");
    // Item 2 has "ISO" in its name, while items 4 and 7 have it only in their file names, so both
    // texts are searched and letter case does not count.
    QTest::newRow("lower case") << "iso" << Ids{1, 2, 4, 7};
    QTest::newRow("upper case") << "ISO" << Ids{1, 2, 4, 7};
    QTest::newRow("mixed case") << AlternatingCase(kSkylane) << Ids{1, 2};
    // The blank belongs to the keyword. Item 1 starts with the brand and has no blank before it,
    // which leaves item 2.
    QTest::newRow("leading blank") << " " + kSkylane.toLower() << Ids{2};
    // Item 5's name ends in "cutter", so the trailing blank, if kept, finds nothing.
    QTest::newRow("not trimmed") << "cutter " << Ids{};
    // The hash is stored in upper case and still found by a lower-case keyword.
    QTest::newRow("sha1 lower case") << "2fd4e1c67a2d28fced849ee1bb76e7391b93eb12" << Ids{1};
    // Forty characters long like a SHA1, but 'z' is no hexadecimal digit; such a keyword must
    // simply find nothing.
    QTest::newRow("sha1 shape beyond F") << "2fd4e1c67a2d28fced849ee1bb76e7391b93ezzz" << Ids{};
    QTest::newRow("crc lower case") << "c1d2e3f4" << Ids{1};
    QTest::newRow("crc shape beyond F") << "zzzzzzzz" << Ids{};
    // Items 1 and 7 are found by their size of 1024, item 3 by the "1024" in its name.
    QTest::newRow("digits: size and names") << "1024" << Ids{1, 3, 7};
    // Sizes are compared as text: "01024" has the same value as 1024 but does not match it.
    QTest::newRow("digits: size only exact") << "01024" << Ids{};
    // Only the size and the hash of a pasted link count, the hash in either letter case. The file
    // name in it may be anything.
    QTest::newRow("pasted link, any name")
        << "ed2k://|file|whatever.iso|1024|31d6cfe0d16ae931b73c59d7e0c089c0|/" << Ids{1, 7};
    // Without a hash the link identifies no file, so the whole keyword is searched as plain text,
    // and item 6 has exactly that text in its name.
    QTest::newRow("link with empty hash: substring") << "ed2k://|file|x|5|/" << Ids{6};
    QTest::newRow("link with empty size: substring")
        << "ed2k://|file|x||31D6CFE0D16AE931B73C59D7E0C089C0|/" << Ids{};
    // With an upper-case prefix the keyword is not taken for a link. It is searched as plain text,
    // which no item contains, although its size and hash would fit items 1 and 7.
    QTest::newRow("link prefix is case-sensitive")
        << "ED2K://|file|whatever.iso|1024|31D6CFE0D16AE931B73C59D7E0C089C0|/" << Ids{};
    // Upper-casing "ß" gives "SS": it is found in the upper-cased names of both
    // the non-ASCII and the ASCII item.
    QTest::newRow("sharp s") << QString::fromUtf8("ß") << Ids{4, 5};
    // "Straße" becomes "STRASSE" in upper case and so matches; "GRASS CUTTER" has the "SS" but not
    // the rest.
    QTest::newRow("non-ASCII name") << QString::fromUtf8("STRASSE") << Ids{4};
    QTest::newRow("CJK") << QString::fromUtf8("中文") << Ids{4};
    QTest::newRow("non-ASCII keyword, ASCII names") << QString::fromUtf8("é") << Ids{};
}

void TestItemFilter::keyword() {
    QFETCH(QString, keyword);
    QFETCH(Ids, expected);
    Items items;
    FillKeywordItems(items);
    ItemTable table;
    table.Build(items);
    ItemFilter filter;
    filter.keyword = keyword;
    QCOMPARE(Passed(table, filter), expected);

    // The unprepared test agrees with the table's prepared names.
    const KeywordTest test(keyword);
    // The same keyword is tried on each record without the table. Matches are gathered in list
    // order, so one expected list serves both ways.
    Ids direct;
    items.ForEach([&](const ItemRecord& item) {
        if (test.Matches(item))
            direct.append(item.ID());
    });
    QCOMPARE(direct, expected);
}

// ASCII names are searched without an upper-cased copy; the result must be what
// searching the upper-cased name gives, for any keyword.
void TestItemFilter::keywordAsciiPathMatchesUpperCasedSearch() {
    // The fixed seed gives the same names and keywords on every run, so a failure can be repeated.
    QRandomGenerator random(7);
    // Some letters change their kind in upper case: "ß" becomes "SS" and "ı" becomes "I", both
    // plain ASCII, whereas "é" stays outside ASCII. The names drawn below have neither S nor I, so
    // these must find nothing.
    const QString alphabet = QString::fromUtf8("aAbBzZ09 -_.|ßıİéÉ");
    auto text = [&](int maxLength, const QString& letters) {
        QString s;
        // bounded() excludes its upper end, so the + 1 allows lengths from 0 up to and including
        // maxLength.
        const int length = random.bounded(maxLength + 1);
        for (int i = 0; i < length; ++i)
            s += letters.at(random.bounded(int(letters.size())));
        return s;
    };
    const QString ascii = QStringLiteral("aAbBzZ09 -_.|");
    for (int round = 0; round < 3000; ++round) {
        const QString name = text(40, ascii);
        QString keyword = text(3, alphabet);
        // An empty keyword is left out, since contains() with an empty text is true for any name.
        if (keyword.isEmpty())
            continue;
        ItemDetails item;
        item.DetailsName = name;
        const bool expected = name.toUpper().contains(keyword.toUpper());
        // The temporary EncodedItem lives until the whole condition has been evaluated, so its
        // record can be used by Matches. Do not keep the record beyond that.
        if (KeywordTest(keyword).Matches(EncodedItem(item).Record()) != expected)
            QFAIL(qPrintable(QStringLiteral("name \"%1\", keyword \"%2\"").arg(name, keyword)));
    }
}

void TestItemFilter::category_data() {
    QTest::addColumn<quint32>("typeId");
    QTest::addColumn<quint32>("nameId");
    QTest::addColumn<Ids>("expected");
    // 0 means no restriction, for the type as well as for the name.
    QTest::newRow("all") << 0u << 0u << Ids{1, 2, 3, 4};
    QTest::newRow("type") << 1u << 0u << Ids{1, 2};
    QTest::newRow("other type") << 2u << 0u << Ids{3, 4};
    // Once a name is chosen the type no longer counts. Name 11 occurs under type 1 in item 1 and
    // under type 2 in item 4, and both pass.
    QTest::newRow("name wins over type") << 1u << 11u << Ids{1, 4};
    QTest::newRow("name of another type") << 2u << 11u << Ids{1, 4};
    QTest::newRow("name without type") << 0u << 21u << Ids{3};
    QTest::newRow("unknown type") << 5u << 0u << Ids{};
}

void TestItemFilter::category() {
    QFETCH(quint32, typeId);
    QFETCH(quint32, nameId);
    QFETCH(Ids, expected);
    Items items;
    // Each entry holds the item ID, the product type ID and the product name ID.
    const quint32 layout[][3] = {{1, 1, 11}, {2, 1, 12}, {3, 2, 21}, {4, 2, 11}};
    for (const auto& l : layout) {
        ItemDetails i = CatalogueItem(l[0], "n", "f", "1");
        i.ProductTypeID = l[1];
        i.ProductNameID = l[2];
        items.Add(i);
    }
    ItemTable table;
    table.Build(items);
    ItemFilter filter;
    filter.typeId = typeId;
    filter.nameId = nameId;
    QCOMPARE(Passed(table, filter), expected);
}

void TestItemFilter::downloadState_data() {
    QTest::addColumn<bool>("can");
    QTest::addColumn<bool>("cannot");
    QTest::addColumn<Ids>("expected");
    QTest::newRow("both") << true << true << Ids{1, 2, 3, 4};
    QTest::newRow("can only") << true << false << Ids{1};
    QTest::newRow("cannot only") << false << true << Ids{2, 3, 4};
    // The two switches each let one group through, so with both off nothing passes, rather than
    // everything.
    QTest::newRow("neither") << false << false << Ids{};
}

void TestItemFilter::downloadState() {
    QFETCH(bool, can);
    QFETCH(bool, cannot);
    QFETCH(Ids, expected);
    // A link needs a file name, a size and a hash.
    Items items;
    // Only this item has all three parts; each of the next three lacks a different one.
    items.Add(CatalogueItem(1, "n", "f.iso", "5", "AB"));
    items.Add(CatalogueItem(2, "n", "f.iso", "5", ""));
    items.Add(CatalogueItem(3, "n", "f.iso", "", "AB"));
    items.Add(CatalogueItem(4, "n", "", "5", "AB"));
    ItemTable table;
    table.Build(items);
    // hasLink, which the table holds per row, and ItemLink, which makes the text, must follow the
    // same rule.
    QCOMPARE(table.At(0).hasLink, true);
    QCOMPARE(ItemLink(table.Item(0)), QString("ed2k://|file|f.iso|5|AB|/"));
    for (int i = 1; i < 4; ++i)
        QCOMPARE(ItemLink(table.Item(i)), QString());
    ItemFilter filter;
    filter.canBeDownloaded = can;
    filter.cannotBeDownloaded = cannot;
    QCOMPARE(Passed(table, filter), expected);
}

// A large table filters in two halves at once; the result is in list order
// all the same, and a cancelled run gives nothing.
void TestItemFilter::largeTableKeepsListOrderAndCanBeCancelled() {
    Items items;
    // Every seventh ID, starting with 0, carries the brand: 0, 7 and so on up to 149996, which
    // makes 21429 matches.
    const quint32 n = 150000;
    for (quint32 id = 0; id < n; ++id)
        items.Add(CatalogueItem(
            id, id % 7 == 0 ? QString("%1 %2").arg(kSkylane).arg(id) : QString("Other"), "f.iso",
            "1", "AB"));
    ItemTable table;
    table.Build(items);
    ItemFilter filter;
    // Three lower-case letters of the brand are enough, as neither "Other" nor "f.iso" contains
    // them.
    filter.keyword = kSkylane.left(3).toLower();
    Ids expected;
    for (quint32 id = 0; id < n; id += 7)
        expected.append(id);
    QCOMPARE(Passed(table, filter), expected);

    // The flag is already set when the filter starts, so the outcome does not depend on timing.
    const std::atomic<bool> cancelled{true};
    QVERIFY(!table.Filter(filter, &cancelled));
    // A flag that stays false must not change the result. Comparing the size suffices here,
    // because the order was checked above.
    const std::atomic<bool> wanted{false};
    QCOMPARE(table.Filter(filter, &wanted)->size(), size_t(expected.size()));
}

QTEST_GUILESS_MAIN(TestItemFilter)
#include "test_item_filter.moc"
