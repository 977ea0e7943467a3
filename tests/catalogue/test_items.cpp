#include "catalogue/items.h"
#include "support/items.h"

#include <QTest>

class TestItems : public QObject {
    Q_OBJECT
private slots:
    // Items keep the lists' interface over records packed end to end; a record
    // larger than a block gets one of its own, and later ones still follow.
    void itemsWalkLikeTheOtherLists() {
        Items items;
        QVERIFY(items.Eof() && !items.Head() && !items.Tail() && !items.Cursor());
        QVERIFY(!items.Current());
        ItemDetails d;
        d.ID = 1;
        d.DetailsName = "a";
        items.Add(d);
        QVERIFY(items.Eof()); // Add leaves the cursor alone
        d.ID = 2;
        d.DetailsName = QString(5'000'000, 'x');
        items.Add(d);
        d.ID = 3;
        d.DetailsName = "c";
        d.FileID = "AB";
        items.Add(d);
        QCOMPARE(items.Head(), Items::Node(0));
        QCOMPARE(items.Tail(), Items::Node(2));
        QList<quint32> seen;
        for (items.First(); !items.Eof(); items.Next())
            seen << items.Current()->ID();
        QCOMPARE(seen, (QList<quint32>{1, 2, 3}));
        QCOMPARE(items.Current()->ID(), 3u); // the last record stays current
        QVERIFY(!items.Cursor());
        QCOMPARE(items.At(1).DetailsName().size(), 5'000'000);
        QCOMPARE(items.At(2).DetailsName(), u"c");
        QCOMPARE(items.At(2).FileID(), u"AB");
        QCOMPARE(items.At(0).Details().FileID, QString());
        items.Clear();
        QVERIFY(items.Eof() && items.Count() == 0 && !items.Current() && !items.Head());
    }

    // A recursive free would need one stack frame per node.
    void longListClearsWithoutRecursion() {
        const int n = 100000;
        Items items;
        for (int i = 0; i < n; ++i)
            items.Add(CatalogueItem(quint32(i), QStringLiteral("item")));
        QCOMPARE(items.Count(), quint32(n));
        items.Clear();
        QCOMPARE(items.Count(), 0u);
        QVERIFY(items.Eof());
    }
};

QTEST_GUILESS_MAIN(TestItems)
#include "test_items.moc"
