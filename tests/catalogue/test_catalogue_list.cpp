#include "catalogue/catalogue_list.h"
#include "catalogue/item_lookup.h"

#include <QTest>

namespace {

// Counts live instances, to see that the list frees every record it owns.
struct Tracked {
    static inline int alive = 0;
    int value = 0;
    explicit Tracked(int v = 0) : value(v) { ++alive; }
    Tracked(const Tracked& o) : value(o.value) { ++alive; }
    Tracked(Tracked&& o) noexcept : value(o.value) { ++alive; }
    ~Tracked() { --alive; }
};

using TrackedList = CatalogueList<Tracked>;

void Fill(TrackedList& list, int n) {
    for (int i = 1; i <= n; ++i)
        list.Add(std::make_unique<Tracked>(i));
}

QList<int> Iterate(TrackedList& list) {
    QList<int> seen;
    for (list.First(); !list.Eof(); list.Next())
        seen << list.Current()->value;
    return seen;
}

} // namespace

class TestCatalogueList : public QObject {
    Q_OBJECT
private slots:
    void newListIsEmptyAndAtEof() {
        ProductTypes list;
        QCOMPARE(list.Count(), 0u);
        QVERIFY(list.Eof());
        QVERIFY(!list.Head() && !list.Tail() && !list.Cursor() && !list.Current());
    }

    // Add appends at the tail and never moves the cursor, whatever state the
    // iteration is in.
    void addLeavesCursorAlone_data() {
        QTest::addColumn<int>("filled");
        QTest::addColumn<int>("steps"); // -1: never First(); else First() and this many Next()
        QTest::addColumn<bool>("clearFirst");
        QTest::newRow("new list") << 0 << -1 << false;
        QTest::newRow("new list after First") << 0 << 0 << false;
        QTest::newRow("cleared list") << 3 << 1 << true;
        QTest::newRow("filled, before First") << 3 << -1 << false;
        QTest::newRow("mid iteration") << 3 << 1 << false;
        QTest::newRow("past the end") << 3 << 3 << false;
    }
    void addLeavesCursorAlone() {
        QFETCH(int, filled);
        QFETCH(int, steps);
        QFETCH(bool, clearFirst);
        TrackedList list;
        Fill(list, filled);
        if (steps >= 0) {
            list.First();
            for (int i = 0; i < steps; ++i)
                list.Next();
        }
        if (clearFirst)
            list.Clear();
        const bool eof = list.Eof();
        const auto* cursor = list.Cursor();
        const Tracked* current = list.Current();
        const quint32 count = list.Count();

        list.Add(std::make_unique<Tracked>(99));

        QCOMPARE(list.Eof(), eof);
        QCOMPARE(list.Cursor(), cursor);
        QCOMPARE(list.Current(), current);
        QCOMPARE(list.Count(), count + 1);
        QCOMPARE(list.Tail()->record->value, 99);
        QVERIFY(list.Head());
        // Only the next First() makes the record visible.
        QCOMPARE(Iterate(list).last(), 99);
    }

    void iterationKeepsLastCurrentPastTheEnd_data() {
        QTest::addColumn<int>("n");
        QTest::newRow("one") << 1;
        QTest::newRow("two") << 2;
        QTest::newRow("five") << 5;
    }
    void iterationKeepsLastCurrentPastTheEnd() {
        QFETCH(int, n);
        TrackedList list;
        Fill(list, n);
        QList<int> expected;
        for (int i = 1; i <= n; ++i)
            expected << i;
        QCOMPARE(Iterate(list), expected);
        QVERIFY(list.Eof());
        QVERIFY(!list.Cursor());
        QCOMPARE(list.Current()->value, n);
        QCOMPARE(list.Current(), list.Tail()->record.get());
        // A second pass starts over.
        QCOMPARE(Iterate(list), expected);
    }

    void clearFreesEverything_data() {
        QTest::addColumn<int>("n");
        QTest::addColumn<bool>("midIteration");
        QTest::newRow("empty") << 0 << false;
        QTest::newRow("filled") << 4 << false;
        QTest::newRow("filled, cursor mid list") << 4 << true;
    }
    void clearFreesEverything() {
        QFETCH(int, n);
        QFETCH(bool, midIteration);
        const int before = Tracked::alive;
        TrackedList list;
        Fill(list, n);
        if (midIteration) {
            list.First();
            list.Next();
        }
        QCOMPARE(Tracked::alive, before + n);
        list.Clear();
        QCOMPARE(Tracked::alive, before);
        QCOMPARE(list.Count(), 0u);
        QVERIFY(list.Eof());
        QVERIFY(!list.Head() && !list.Tail() && !list.Cursor() && !list.Current());
        // Usable again after clearing.
        Fill(list, 2);
        QCOMPARE(Iterate(list), (QList<int>{1, 2}));
    }

    void destructorFreesEverything() {
        const int before = Tracked::alive;
        {
            TrackedList list;
            Fill(list, 10);
        }
        QCOMPARE(Tracked::alive, before);
    }

    // A recursive free would need one stack frame per node.
    void longListsClearWithoutRecursion() {
        const int n = 100000;
        Items items;
        for (int i = 0; i < n; ++i) {
            ItemDetails item;
            item.ID = quint32(i);
            item.DetailsName = QStringLiteral("item");
            items.Add(std::move(item));
        }
        QCOMPARE(items.Count(), quint32(n));
        items.Clear();
        QCOMPARE(items.Count(), 0u);
        QVERIFY(items.Eof());

        auto dying = std::make_unique<TrackedList>();
        const int before = Tracked::alive;
        Fill(*dying, 1000000);
        dying.reset();
        QCOMPARE(Tracked::alive, before);
    }

    // Lists are returned by value from the cache reader; a moved list must keep
    // its records and its cursor, and leave the source empty.
    void moveKeepsRecordsAndCursor() {
        TrackedList source;
        Fill(source, 3);
        source.First();
        source.Next();
        TrackedList moved(std::move(source));
        QCOMPARE(moved.Count(), 3u);
        QCOMPARE(moved.Current()->value, 2);
        moved.Next();
        QCOMPARE(moved.Current()->value, 3);
        QCOMPARE(source.Count(), 0u);
        QVERIFY(source.Eof() && !source.Head());
        Fill(source, 1);
        QCOMPARE(Iterate(source), QList<int>{1});
    }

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

QTEST_GUILESS_MAIN(TestCatalogueList)
#include "test_catalogue_list.moc"
