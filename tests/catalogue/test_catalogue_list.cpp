/*
 * Checks the list's cursor rules and its ownership of records. Fill() appends numbered records and
 * Iterate() walks them with First(), Eof() and Next(), as a caller would, so most tests compare
 * plain lists of numbers. Records are counted while alive, which lets the tests see that clearing
 * or destroying a list frees all of them. The tests share only that counter and compare it with a
 * reading taken at their own start.
 */
#include "catalogue/catalogue_list.h"

#include <QTest>

namespace {

// Counts live instances, to see that the list frees every record it owns.
struct Tracked {
    // Copies and moves count as well, because a moved-from object is still destroyed later.
    // Leaving them out would let the counter drift below the true number.
    static inline int alive = 0;
    int value = 0;
    explicit Tracked(int v = 0) : value(v) { ++alive; }
    Tracked(const Tracked& o) : value(o.value) { ++alive; }
    Tracked(Tracked&& o) noexcept : value(o.value) { ++alive; }
    ~Tracked() { --alive; }
};

using TrackedList = CatalogueList<Tracked>;

// Values start at 1 on each call, so filling a list that already holds records repeats numbers.
void Fill(TrackedList& list, int n) {
    for (int i = 1; i <= n; ++i)
        list.Add(std::make_unique<Tracked>(i));
}

// Moves the list's own cursor and leaves it past the end, so any cursor state a test wants to
// check must be read before this call.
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
        // Clear() comes after First() and one Next(), so the cursor stood on the second record
        // when the records went.
        QTest::newRow("cleared list") << 3 << 1 << true;
        QTest::newRow("filled, before First") << 3 << -1 << false;
        QTest::newRow("mid iteration") << 3 << 1 << false;
        // First() stands on record 1, two Next() calls reach record 3, and the third one leaves
        // the list.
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
        // Taken after Clear(), so the pointers compared below are either null or belong to records
        // that are still alive.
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
        // Eof() and a null cursor do not clear Current(): after the last Next() it still gives the
        // final record, so a loop must test Eof() and not Current().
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
        // A baseline rather than zero, so the test does not depend on what else is alive.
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
        // The extra parentheses keep the macro from splitting the argument at the comma inside the
        // braces.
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
    void longListClearsWithoutRecursion() {
        // Held by pointer so that reset() runs the destructor at a chosen point. With a million
        // nodes, one stack frame for each would be likely to overflow the stack and end the test
        // program.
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
        // Stepping on from the second record shows that the moved cursor still leads through the
        // moved nodes, not just that Current() was copied.
        moved.Next();
        QCOMPARE(moved.Current()->value, 3);
        QCOMPARE(source.Count(), 0u);
        QVERIFY(source.Eof() && !source.Head());
        // Adding to the source shows that its tail was reset too; a tail left pointing at the old
        // nodes would link the new record into the moved list.
        Fill(source, 1);
        QCOMPARE(Iterate(source), QList<int>{1});
    }
};

QTEST_GUILESS_MAIN(TestCatalogueList)
#include "test_catalogue_list.moc"
