#include "listkit/sort_order.h"

#include "platform/list_row_facts.h"

#include <QRandomGenerator>
#include <QtTest>
#include <unicode/uloc.h>

Q_DECLARE_METATYPE(std::vector<int>)

namespace {

// A list of texts (column 0) and sizes (column 1, sorted by number, as the
// files page's sizes are).
struct Rows : ListRowFacts {
    QStringList texts;
    std::vector<qint64> sizes;

    int GroupId(int) const override { return 0; }
    int TextLength(int row, int) const override { return int(texts[row].size()); }
    bool SortsByNumber(int column) const override { return column == 1; }
    qint64 SortNumber(int row, int) const override { return sizes[size_t(row)]; }
    SortOrder::TextOf TextOf() const {
        return [this](int row, int) { return texts[row]; };
    }
    int Count() const { return int(texts.size()); }
};

// `order`'s rows and places agree, and they are what a fresh sort by
// `fresh` gives (one kept, as its collation takes a while to open).
void CompareWithFresh(const SortOrder& order, SortOrder& fresh, const Rows& rows) {
    if (fresh.Changes(order.Column(), order.Direction()))
        fresh.SortBy(order.Column(), order.Direction(), rows.Count());
    fresh.Resort(rows.Count());
    QCOMPARE(order.Rows(), fresh.Rows());
    for (int place = 0; place < order.Count(); ++place)
        QCOMPARE(order.Rank(order.RowAt(place)), place);
}

} // namespace

class TestSortOrder : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void ordersByAColumn_data();
    void ordersByAColumn();
    void editsMatchAFreshSort_data();
    void editsMatchAFreshSort();
};

// Names sort as in an English locale whatever the machine's is.
void TestSortOrder::initTestCase() {
    UErrorCode status = U_ZERO_ERROR;
    uloc_setDefault("en_US", &status);
    QVERIFY(U_SUCCESS(status));
}

void TestSortOrder::ordersByAColumn_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("descending");
    QTest::addColumn<std::vector<int>>("order"); // empty: the source's order

    // Rows: "disc 10" 900, "Disc 9" 1000, "apple" 20, "disc 1" 100000,
    // "apple" 20.
    QTest::newRow("unsorted") << -1 << false << std::vector<int>{};
    QTest::newRow("texts, case and digits as people read them")
        << 0 << false << std::vector<int>{2, 4, 3, 1, 0};
    QTest::newRow("texts descending: ties reversed too")
        << 0 << true << std::vector<int>{0, 1, 3, 4, 2};
    QTest::newRow("numbers by value, not as texts")
        << 1 << false << std::vector<int>{2, 4, 0, 1, 3};
    QTest::newRow("numbers descending") << 1 << true << std::vector<int>{3, 1, 0, 4, 2};
}

// Rows by the column's values, equal ones by row (descending: the same order
// reversed); unsorted, nothing kept and rows stand at their own places.
void TestSortOrder::ordersByAColumn() {
    QFETCH(int, column);
    QFETCH(bool, descending);
    QFETCH(std::vector<int>, order);
    Rows rows;
    rows.texts = {"disc 10", "Disc 9", "apple", "disc 1", "apple"};
    rows.sizes = {900, 1000, 20, 100000, 20};
    const Qt::SortOrder direction = descending ? Qt::DescendingOrder : Qt::AscendingOrder;
    SortOrder sorted(rows.TextOf());
    sorted.SetFacts(&rows);
    QVERIFY(sorted.Changes(column, direction) == (column >= 0));
    sorted.SortBy(column, direction, rows.Count());
    QCOMPARE(sorted.Rows(), order);
    QVERIFY(!sorted.Changes(column, direction));
    for (int place = 0; place < rows.Count(); ++place) {
        const int row = sorted.RowAt(place);
        QCOMPARE(row, order.empty() ? place : order[size_t(place)]);
        QCOMPARE(sorted.Rank(row), place);
        if (place > 0)
            QVERIFY(!sorted.Sorted() || sorted.Less(sorted.RowAt(place - 1), row));
    }
    if (column < 0)
        return;
    // The other way round by reversing: the same as sorting afresh.
    const Qt::SortOrder other = descending ? Qt::AscendingOrder : Qt::DescendingOrder;
    QVERIFY(sorted.Changes(column, other));
    sorted.SortBy(column, other, rows.Count());
    SortOrder fresh(rows.TextOf());
    fresh.SetFacts(&rows);
    CompareWithFresh(sorted, fresh, rows);
}

void TestSortOrder::editsMatchAFreshSort_data() {
    QTest::addColumn<int>("column");
    QTest::newRow("texts") << 0;
    QTest::newRow("numbers") << 1;
}

// Random inserts (shown at the end, then placed), removals, value changes of
// a few rows or of many (past the point where all is sorted again) and
// reversals, as the model does them: after each the order is what a fresh
// sort gives, and a change that leaves it in order is found so.
void TestSortOrder::editsMatchAFreshSort() {
    QFETCH(int, column);
    QRandomGenerator random(18122026);
    Rows rows;
    SortOrder order(rows.TextOf());
    order.SetFacts(&rows);
    order.SortBy(column, Qt::AscendingOrder, 0);
    SortOrder fresh(rows.TextOf());
    fresh.SetFacts(&rows);
    // Few values, so that many rows tie.
    const auto value = [&random] { return int(random.bounded(25)); };
    const auto set = [&](int row, int v) {
        rows.texts[row] = QStringLiteral("item %1").arg(v);
        rows.sizes[size_t(row)] = v;
    };
    for (int step = 0; step < 1500; ++step) {
        const int count = rows.Count();
        const int what = count == 0 ? 0 : int(random.bounded(100));
        if (what < 35) {
            const int first = int(random.bounded(count + 1));
            const int added = int(random.bounded(1, 4));
            for (int i = 0; i < added; ++i) {
                rows.texts.insert(first, QString());
                rows.sizes.insert(rows.sizes.begin() + first, 0);
                set(first, value());
            }
            order.InsertRows(first, first + added - 1);
            for (int r = first; r < first + added; ++r)
                QCOMPARE(order.RowAt(order.Rank(r)), r);
            QCOMPARE(order.Rank(first), count); // shown at the end first
            order.PlaceNewRows(count, rows.Count());
        } else if (what < 60) {
            const int first = int(random.bounded(count));
            const int last = std::min(count - 1, first + int(random.bounded(5)));
            order.RemoveRows(first, last);
            rows.texts.remove(first, last - first + 1);
            rows.sizes.erase(rows.sizes.begin() + first, rows.sizes.begin() + last + 1);
        } else if (what < 95) {
            const int first = int(random.bounded(count));
            const int many = random.bounded(4) == 0 ? count : 3;
            const int last = std::min(count - 1, first + int(random.bounded(many)));
            for (int r = first; r <= last; ++r)
                set(r, random.bounded(3) == 0 ? value() : int(rows.sizes[size_t(r)]));
            if (order.InOrder(first, last))
                CompareWithFresh(order, fresh, rows);
            else
                order.Reorder(first, last, rows.Count());
        } else {
            const bool ascending = order.Direction() == Qt::AscendingOrder;
            order.SortBy(column, ascending ? Qt::DescendingOrder : Qt::AscendingOrder,
                         rows.Count());
        }
        CompareWithFresh(order, fresh, rows);
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(QStringLiteral("at step %1").arg(step)));
    }
}

QTEST_MAIN(TestSortOrder)
#include "test_sort_order.moc"
