#include "listkit/grouped_list_model.h"

#include "listkit/grouped_list_fixture.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QtTest>
#include <unicode/uloc.h>

using namespace listkit_test;

class TestGroupedListModel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void rowsGatherUnderTheirGroups();
    void randomChangesKeepTheModelRight();
    void textsComeFromTheSource();
};

// Names sort as in an English locale whatever the machine's is.
void TestGroupedListModel::initTestCase() {
    UErrorCode status = U_ZERO_ERROR;
    uloc_setDefault("en_US", &status);
    QVERIFY(U_SUCCESS(status));
}

// Every change keeps the model consistent (the tester checks each signal) and
// shows groups in creation order, rows in the source's order, empty groups
// and rows of unknown groups hidden.
void TestGroupedListModel::rowsGatherUnderTheirGroups() {
    QStandardItemModel rows;
    GroupedListModel m;
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
    Attach(m, rows);
    m.SetGroupView(true);
    QCOMPARE(Shape(m), QString());

    rows.appendRow(Row({"r0", "hidden"}, 2));
    rows.appendRow(Row({"r1"}, 1));
    rows.appendRow(Row({"r2"}, 9)); // no such group
    rows.appendRow(Row({"r3"}, 2, 2));
    QCOMPARE(Shape(m), QString("A[r1] B[r0,r3]"));
    QCOMPARE(m.RowCount(), 4);
    QVERIFY(!m.IndexOfRow(2).isValid());
    QCOMPARE(m.RowOfIndex(m.IndexOfRow(3)), 3);
    QCOMPARE(m.Text(0, 1), QString("hidden"));
    QCOMPARE(m.Image(3), 2);
    QCOMPARE(m.RowGroup(2), 9);
    QCOMPARE(m.columnCount(), 1);

    SetGroup(rows, 0, 3); // B keeps r3; C appears last
    QCOMPARE(Shape(m), QString("A[r1] B[r3] C[r0]"));
    SetGroup(rows, 1, 2); // A empties and goes; r1 lands before r3
    QCOMPARE(Shape(m), QString("B[r1,r3] C[r0]"));
    rows.removeRow(0); // the rows after it move up one position
    QCOMPARE(Shape(m), QString("B[r1,r3]"));
    QCOMPARE(m.Text(0, 0), QString("r1"));
    QCOMPARE(m.RowOfIndex(m.IndexOfRow(2)), 2);
    rows.item(2)->setText("r3'");
    QCOMPARE(Shape(m), QString("B[r1,r3']"));

    m.SetGroupView(false);
    QCOMPARE(Shape(m), QString("r1 r2 r3'"));
    rows.appendRow(Row({"r4"}, 1));
    rows.removeRow(1);
    QCOMPARE(Shape(m), QString("r1 r3' r4"));
    m.SetGroupView(true);
    QCOMPARE(Shape(m), QString("A[r4] B[r1,r3']"));
    rows.setRowCount(0);
    QCOMPARE(Shape(m), QString());
    QCOMPARE(m.GroupCount(), 3);
}

// Random adds, removals, group and text changes, in both views, unsorted and
// sorted either way: after each, the model shows what a plain computation
// from the rows gives, and Qt's tester finds every signal consistent.
void TestGroupedListModel::randomChangesKeepTheModelRight() {
    QStandardItemModel rows;
    GroupedListModel m;
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
    Attach(m, rows);
    QRandomGenerator random(20261216);
    int column = -1;
    Qt::SortOrder order = Qt::AscendingOrder;
    // Sorted, rows go by their captions' numbers (many equal), then by row;
    // descending is the same order reversed.
    const auto shown = [&](std::vector<int> members) {
        if (column < 0)
            return members;
        std::stable_sort(members.begin(), members.end(), [&](int a, int b) {
            return rows.item(a)->text().toInt() < rows.item(b)->text().toInt();
        });
        if (order == Qt::DescendingOrder)
            std::reverse(members.begin(), members.end());
        return members;
    };
    const auto captions = [&](const std::vector<int>& members) {
        QStringList texts;
        for (const int r : shown(members))
            texts.append(rows.item(r)->text());
        return texts;
    };
    const auto expected = [&] {
        if (!m.GroupView()) {
            std::vector<int> all;
            for (int r = 0; r < rows.rowCount(); ++r)
                all.push_back(r);
            return captions(all).join(" ");
        }
        QStringList parts;
        for (const auto& [id, header] : {std::pair{1, "A"}, {2, "B"}, {3, "C"}}) {
            std::vector<int> members;
            for (int r = 0; r < rows.rowCount(); ++r)
                if (rows.item(r)->data(kGroupRole).toInt() == id)
                    members.push_back(r);
            if (!members.empty())
                parts.append(QString(header) + "[" + captions(members).join(",") + "]");
        }
        return parts.join(" ");
    };
    const auto caption = [&random] { return QString::number(random.bounded(60)); };
    for (int step = 0; step < 3000; ++step) {
        const int what = random.bounded(100);
        const int row = rows.rowCount() ? random.bounded(rows.rowCount()) : 0;
        if (what < 30 || rows.rowCount() == 0)
            rows.appendRow(Row({caption()}, random.bounded(5))); // 0, 4: no group
        else if (what < 40)
            rows.insertRow(row, Row({caption()}, random.bounded(5)));
        else if (what < 52)
            rows.removeRow(row);
        else if (what < 55) // many at once: scattered when sorted
            rows.removeRows(row, std::min(int(random.bounded(1, 50)), rows.rowCount() - row));
        else if (what < 77)
            SetGroup(rows, row, random.bounded(5));
        else if (what < 95)
            rows.item(row)->setText(caption());
        else if (what < 97)
            m.SetGroupView(!m.GroupView());
        else {
            column = int(random.bounded(3)) - 1 < 0 ? -1 : 0;
            order = random.bounded(2) ? Qt::DescendingOrder : Qt::AscendingOrder;
            m.sort(column, order);
        }
        QCOMPARE(Shape(m), expected());
    }
}

// Indexes map to the source's cells; a text that could reverse what follows
// it is shown isolated, while the source's text, which exports read, stays as
// it is.
void TestGroupedListModel::textsComeFromTheSource() {
    QStandardItemModel rows;
    GroupedListModel m;
    m.SetHeaderLabels({"Name", "Size"});
    Attach(m, rows);
    const QString spoof = QString::fromUtf8("invoice\u202Efdp.exe");
    rows.appendRow(Row({spoof, "1"}, 1));
    rows.appendRow(Row({"b", "2"}, 3));
    QCOMPARE(m.IndexOfRow(0).data(Qt::DisplayRole).toString(),
             QChar(0x2068) + spoof + QChar(0x2069));
    QCOMPARE(m.Text(0, 0), spoof);
    QCOMPARE(m.mapToSource(m.IndexOfRow(1, 1)), rows.index(1, 1));
    QCOMPARE(m.mapFromSource(rows.index(1, 1)), m.IndexOfRow(1, 1));
    QCOMPARE(m.WidestRows(0, 1), std::vector<int>{0});
}

QTEST_MAIN(TestGroupedListModel)
#include "test_grouped_list_model.moc"
