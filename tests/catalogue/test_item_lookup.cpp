#include "catalogue/item_lookup.h"

#include <QTest>

class TestItemLookup : public QObject {
    Q_OBJECT
private slots:
    // Exact texts of both, and the answers follow every change of the list.
    void itemLookupFollowsTheList() {
        auto item = [](const char* sha1, const char* crc) {
            ItemDetails d;
            d.SHA1 = sha1;
            d.ISOCRC = crc;
            return d;
        };
        Items items;
        ItemHashLookup lookup;
        QVERIFY(!lookup.Contains(items, u"AA", u"01"));
        items.Add(item("AA", "01"));
        items.Add(item("BB", "02"));
        QVERIFY(lookup.Contains(items, u"AA", u"01"));
        QVERIFY(!lookup.Contains(items, u"aa", u"01")); // no case folding
        QVERIFY(!lookup.Contains(items, u"AA", u"02")); // both texts of one item
        QVERIFY(!lookup.Contains(items, u"AA0", u"1")); // texts are not run together
        items.Add(item("CC", "03"));
        QVERIFY(lookup.Contains(items, u"CC", u"03"));
        Items other;
        other.Add(item("DD", "04"));
        items = std::move(other);
        QVERIFY(!lookup.Contains(items, u"AA", u"01"));
        QVERIFY(lookup.Contains(items, u"DD", u"04"));
        QVERIFY(!lookup.Contains(other, u"DD", u"04"));
        items.Clear();
        QVERIFY(!lookup.Contains(items, u"DD", u"04"));
    }
};

QTEST_GUILESS_MAIN(TestItemLookup)
#include "test_item_lookup.moc"
