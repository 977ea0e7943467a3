#include "platform/widgets/grouped_list_view.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QStyle>
#include <QtTest>

namespace {

// What the model shows, read through the item-model interface: group headers
// with the captions of their rows, or the flat captions.
QString Shape(const GroupedListModel& m) {
    QStringList parts;
    for (int r = 0; r < m.rowCount(); ++r) {
        const QModelIndex top = m.index(r, 0);
        QString part = top.data().toString();
        if (m.GroupView()) {
            QStringList rows;
            for (int c = 0; c < m.rowCount(top); ++c)
                rows.append(m.index(c, 0, top).data().toString());
            part += "[" + rows.join(",") + "]";
        }
        parts.append(part);
    }
    return parts.join(" ");
}

void AddGroups(GroupedListModel& m) {
    m.AddGroup(1, "A", true);
    m.AddGroup(2, "B", true);
    m.AddGroup(3, "C", false);
}

} // namespace

class TestGroupedList : public QObject {
    Q_OBJECT
private slots:
    void rowsGatherUnderTheirGroups();
    void ownerSuppliedTexts();
    void textsByPositionFollowOwnerList();
    void selectionByRow();
    void foldedGroupsStayFolded();
    void clickFoldsOnlyCollapsibleGroups();
    void autoSizeFitsLongestText();
    void autoSizeFitsWidestOfEqualLengths_data();
    void autoSizeFitsWidestOfEqualLengths();
    void fillColumn();
};

// Every change keeps the model consistent (the tester checks each signal) and
// shows groups in creation order, rows in the order they were added, empty
// groups and rows of unknown groups hidden.
void TestGroupedList::rowsGatherUnderTheirGroups() {
    GroupedListModel m;
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
    AddGroups(m);
    m.SetGroupView(true);
    QCOMPARE(Shape(m), QString());

    QCOMPARE(m.AddRow({"r0", "hidden"}, -1, 2), 0);
    m.AddRow({"r1"}, -1, 1);
    m.AddRow({"r2"}, -1, 9); // no such group
    m.AddRow({"r3"}, -1, 2);
    QCOMPARE(Shape(m), QString("A[r1] B[r0,r3]"));
    QCOMPARE(m.RowCount(), 4);
    QVERIFY(!m.IndexOfRow(2).isValid());
    QCOMPARE(m.RowOfIndex(m.IndexOfRow(3)), 3);
    QCOMPARE(m.Text(0, 1), QString("hidden"));
    QCOMPARE(m.columnCount(), 1);

    m.SetRowGroup(0, 3); // B keeps r3; C appears last
    QCOMPARE(Shape(m), QString("A[r1] B[r3] C[r0]"));
    m.SetRowGroup(1, 2); // A empties and goes; r1 lands before r3
    QCOMPARE(Shape(m), QString("B[r1,r3] C[r0]"));
    m.RemoveRow(0); // the rows after it move up one position
    QCOMPARE(Shape(m), QString("B[r1,r3]"));
    QCOMPARE(m.Text(0, 0), QString("r1"));
    QCOMPARE(m.RowOfIndex(m.IndexOfRow(2)), 2);
    m.SetText(2, 0, "r3'");
    QCOMPARE(Shape(m), QString("B[r1,r3']"));

    m.SetGroupView(false);
    QCOMPARE(Shape(m), QString("r1 r2 r3'"));
    m.AddRow({"r4"}, -1, 1);
    m.RemoveRow(1);
    QCOMPARE(Shape(m), QString("r1 r3' r4"));
    m.SetGroupView(true);
    QCOMPARE(Shape(m), QString("A[r4] B[r1,r3']"));
    m.Clear();
    QCOMPARE(Shape(m), QString());
    QCOMPARE(m.GroupCount(), 3);
}

void TestGroupedList::ownerSuppliedTexts() {
    GroupedListModel m;
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
    m.SetHeaderLabels({"Name", "Size"});
    AddGroups(m);
    m.SetGroupView(true);
    QList<qint32> asked;
    std::vector<GroupedListModel::Row> rows{{10, 3, 2}, {11, 1, -1}, {12, 3, -1}};
    m.SetRows(std::move(rows), [&](qint32 key, int column) {
        asked.append(key);
        return QString("k%1c%2").arg(key).arg(column);
    });
    QCOMPARE(Shape(m), QString("A[k11c0] C[k10c0,k12c0]"));
    QCOMPARE(m.Key(2), 12);
    QCOMPARE(m.Image(0), 2);
    QCOMPARE(m.Text(1, 5), QString("k11c5")); // hidden texts come from the owner too
    QCOMPARE(m.index(1, 1, m.index(1, 0)).data().toString(), QString("k12c1"));
    asked.clear();
    QCOMPARE(m.IndexOfRow(0).data(Qt::DisplayRole).toString(), QString("k10c0"));
    QCOMPARE(asked, QList<qint32>{10}); // texts are formed only when asked for

    // A text that could reverse what follows it is shown isolated; the
    // owner's text, which exports read, stays as it is.
    const QString spoof = QString::fromUtf8("invoice\u202Efdp.exe");
    m.SetRows({{20, 1, -1}}, [&](qint32, int) { return spoof; });
    QCOMPARE(m.IndexOfRow(0).data(Qt::DisplayRole).toString(),
             QChar(0x2068) + spoof + QChar(0x2069));
    QCOMPARE(m.Text(0, 0), spoof);
}

// The owner's list and the rows move in step: adds at the end, removals
// anywhere, a refill; every text shown is the owner's current one.
void TestGroupedList::textsByPositionFollowOwnerList() {
    GroupedListModel m;
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
    m.SetHeaderLabels({"Name", "Size"});
    AddGroups(m);
    m.SetGroupView(true);
    QStringList owner;
    m.SetRowTexts(
        [&owner](int row, int column) { return owner.at(row) + QString::number(column); });
    QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);

    for (const char* name : {"a", "b", "c", "d"}) {
        owner.append(name);
        m.AddRow(-1, owner.size() % 2 ? 1 : 2);
    }
    QCOMPARE(Shape(m), QString("A[a0,c0] B[b0,d0]"));
    owner.removeAt(1);
    m.RemoveRow(1);
    QCOMPARE(Shape(m), QString("A[a0,c0] B[d0]"));
    owner[2] = "D";
    m.RowTextsChanged(2);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.first().at(0).value<QModelIndex>(), m.IndexOfRow(2, 0));
    QCOMPARE(changed.first().at(1).value<QModelIndex>(), m.IndexOfRow(2, 1));
    QCOMPARE(Shape(m), QString("A[a0,c0] B[D0]"));
    QCOMPARE(m.Text(2, 7), QString("D7")); // hidden columns too
    QCOMPARE(m.WidestRows(0, 1).size(), size_t(1));

    owner = QStringList{"x", "yy"};
    m.SetRows({{0, 2, -1}, {0, 2, -1}});
    QCOMPARE(Shape(m), QString("B[x0,yy0]"));
    QCOMPARE(m.WidestRows(0, 1), std::vector<int>{1});
}

void TestGroupedList::selectionByRow() {
    GroupedListView view;
    GroupedListModel& m = *view.Model();
    AddGroups(m);
    for (const int group : {2, 1, 9, 2, 3})
        m.AddRow({QString::number(m.RowCount())}, -1, group);
    view.SetGroupView(true);

    view.SelectAllRows(); // row 2 has no group and cannot be selected
    QCOMPARE(view.SelectedRows(), (QList<int>{0, 1, 3, 4}));
    view.SetRowSelected(3, false);
    QCOMPARE(view.SelectedRows(), (QList<int>{0, 1, 4}));
    view.InvertRowSelection();
    QCOMPARE(view.SelectedRows(), QList<int>{3});
    view.InvertRowSelection();
    QCOMPARE(view.SelectedRows(), (QList<int>{0, 1, 4}));

    view.SetGroupView(false); // the selection survives the switch
    QCOMPARE(view.SelectedRows(), (QList<int>{0, 1, 4}));
    view.InvertRowSelection();
    QCOMPARE(view.SelectedRows(), (QList<int>{2, 3}));
    QCOMPARE(view.SelectionMask().count(true), 2);
    QVERIFY(view.IsRowSelected(2));
    view.ClearRowSelection();
    QCOMPARE(view.SelectedRows(), QList<int>{});
    view.InvertRowSelection(); // from nothing: everything
    QCOMPARE(view.SelectedRows(), (QList<int>{0, 1, 2, 3, 4}));
}

void TestGroupedList::foldedGroupsStayFolded() {
    GroupedListView view;
    GroupedListModel& m = *view.Model();
    AddGroups(m);
    view.SetGroupView(true);
    auto refill = [&] {
        m.SetRows({{0, 1, -1}, {1, 2, -1}, {2, 3, -1}},
                  [](qint32 key, int) { return QString::number(key); });
    };
    refill();
    QVERIFY(view.isExpanded(m.IndexOfGroup(0)));
    view.collapse(m.IndexOfGroup(0));
    view.collapse(m.IndexOfGroup(2)); // "C" cannot fold
    QVERIFY(!view.isExpanded(m.IndexOfGroup(0)));
    QVERIFY(view.isExpanded(m.IndexOfGroup(2)));
    refill();
    QVERIFY(!view.isExpanded(m.IndexOfGroup(0)));
    QVERIFY(view.isExpanded(m.IndexOfGroup(1)));
    QVERIFY(view.isExpanded(m.IndexOfGroup(2)));
}

void TestGroupedList::clickFoldsOnlyCollapsibleGroups() {
    GroupedListView view;
    GroupedListModel& m = *view.Model();
    AddGroups(m);
    view.SetGroupView(true);
    m.AddRow({"a"}, -1, 1);
    m.AddRow({"c"}, -1, 3);
    view.resize(300, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    auto click = [&](int group) {
        const QPoint at = view.visualRect(m.IndexOfGroup(group)).center();
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at);
    };
    QSignalSpy clicks(&view, &GroupedListView::Clicked);
    click(0);
    QVERIFY(!view.isExpanded(m.IndexOfGroup(0)));
    click(0);
    QVERIFY(view.isExpanded(m.IndexOfGroup(0)));
    click(2);
    QVERIFY(view.isExpanded(m.IndexOfGroup(2)));
    QCOMPARE(clicks.count(), 3);
    QVERIFY(view.SelectedRows().isEmpty()); // headers are not rows
}

void TestGroupedList::autoSizeFitsLongestText() {
    GroupedListView view;
    GroupedListModel& m = *view.Model();
    m.SetHeaderLabels({"N", "A rather long header"});
    std::vector<GroupedListModel::Row> rows;
    for (int i = 0; i < 5000; ++i)
        rows.push_back({i, 0, -1});
    const QString longest = "the one text that is much longer than all the others";
    m.SetRows(
        std::move(rows),
        [&](qint32 key, int column) {
            return column == 0 && key == 4321 ? longest : QString("x%1").arg(key);
        },
        [&](qint32 key, int column) { return column == 0 && key == 4321 ? 52 : 5; });
    view.AutoSizeColumns();
    QVERIFY(view.columnWidth(0) >= view.fontMetrics().horizontalAdvance(longest));
    QVERIFY(view.columnWidth(1) >= view.header()->sectionSizeHint(1));
    QVERIFY(view.columnWidth(1) < view.columnWidth(0));
}

void TestGroupedList::autoSizeFitsWidestOfEqualLengths_data() {
    QTest::addColumn<int>("rows");
    QTest::newRow("each text measured") << 3000;
    QTest::newRow("more rows than are measured") << 30000;
}

// Forty hex digits each, as SHA-1 texts are: one row is wider than all the
// others in a proportional font, and its column must show it whole.
void TestGroupedList::autoSizeFitsWidestOfEqualLengths() {
    QFETCH(int, rows);
    GroupedListView view;
    GroupedListModel& m = *view.Model();
    m.SetHeaderLabels({"SHA1"});
    std::vector<GroupedListModel::Row> list;
    QStringList texts;
    QRandomGenerator random(7);
    for (int i = 0; i < rows; ++i) {
        QString hex;
        for (int d = 0; d < 40; ++d)
            hex += QLatin1Char("0123456789ABCDEF"[random.bounded(16)]);
        texts << hex;
        list.push_back({i, 0, -1});
    }
    // The widest of them all, far from the start.
    int widestAdvance = 0;
    QChar widestDigit;
    for (const QChar c : QStringLiteral("0123456789ABCDEF")) {
        if (view.fontMetrics().horizontalAdvance(c) > widestAdvance) {
            widestAdvance = view.fontMetrics().horizontalAdvance(c);
            widestDigit = c;
        }
    }
    const QString widest(40, widestDigit);
    texts[rows - 7] = widest;
    m.SetRows(
        std::move(list), [&](qint32 key, int) { return texts.at(key); },
        [&](qint32 key, int) { return int(texts.at(key).size()); });
    view.AutoSizeColumns();
    QVERIFY2(view.columnWidth(0) >= view.fontMetrics().horizontalAdvance(widest),
             qPrintable(QStringLiteral("%1 < %2")
                            .arg(view.columnWidth(0))
                            .arg(view.fontMetrics().horizontalAdvance(widest))));
}

void TestGroupedList::fillColumn() {
    GroupedListView view;
    view.setHeaderHidden(true);
    view.SetFillColumnMargin(4);
    view.resize(217, 100);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const int scrollBar = view.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &view);
    QCOMPARE(view.columnWidth(0), 217 - scrollBar - 4);
    view.resize(301, 100);
    QTRY_COMPARE(view.columnWidth(0), 301 - scrollBar - 4);
}

QTEST_MAIN(TestGroupedList)
#include "test_grouped_list.moc"
