#include "platform/widgets/grouped_list_view.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyle>
#include <QtTest>
#include <unicode/uloc.h>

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

// The source's roles for a row's group ID and picture.
constexpr int kGroupRole = Qt::UserRole + 1;
constexpr int kImageRole = Qt::UserRole + 2;

QList<QStandardItem*> Row(const QStringList& texts, int group = 0, int image = -1) {
    QList<QStandardItem*> cells;
    for (const QString& text : texts)
        cells.append(new QStandardItem(text));
    cells.front()->setData(group, kGroupRole);
    if (image >= 0)
        cells.front()->setData(image, kImageRole);
    return cells;
}

void SetGroup(QStandardItemModel& rows, int row, int group) {
    rows.setData(rows.index(row, 0), group, kGroupRole);
}

// Rows of texts that also tell their lengths, as the item list's rows do.
// Column 1 holds sizes with thousands separators, which sort by their value.
class MeasuredRows : public QStandardItemModel, public ListRowFacts {
public:
    int GroupId(int row) const override { return index(row, 0).data(kGroupRole).toInt(); }
    int TextLength(int row, int column) const override {
        return int(index(row, column).data().toString().size());
    }
    bool SortsByNumber(int column) const override { return column == 1; }
    qint64 SortNumber(int row, int column) const override {
        return index(row, column).data().toString().remove(',').toLongLong();
    }
};

// A model over `rows`, grouped by their group IDs, with the three groups.
void Attach(GroupedListModel& m, QStandardItemModel& rows) {
    AddGroups(m);
    m.SetSourceRoles(kGroupRole, kImageRole);
    m.setSourceModel(&rows);
}

} // namespace

class TestGroupedList : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void rowsGatherUnderTheirGroups();
    void randomChangesKeepTheModelRight();
    void selectionSurvivesGroupMoves();
    void headerClicksSortWithinGroups();
    void textsComeFromTheSource();
    void selectionByRow();
    void foldedGroupsStayFolded();
    void clickFoldsOnlyCollapsibleGroups();
    void autoSizeFitsLongestText();
    void autoSizeFitsWidestOfEqualLengths_data();
    void autoSizeFitsWidestOfEqualLengths();
    void fillColumn();
    void sidewaysScrollRedrawsHeaders();
};

// Names sort as in an English locale whatever the machine's is.
void TestGroupedList::initTestCase() {
    UErrorCode status = U_ZERO_ERROR;
    uloc_setDefault("en_US", &status);
    QVERIFY(U_SUCCESS(status));
}

// Every change keeps the model consistent (the tester checks each signal) and
// shows groups in creation order, rows in the source's order, empty groups
// and rows of unknown groups hidden.
void TestGroupedList::rowsGatherUnderTheirGroups() {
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
void TestGroupedList::randomChangesKeepTheModelRight() {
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

// Rows that change group keep their selection and the current row, and the
// page is not told of a selection change it did not make.
void TestGroupedList::selectionSurvivesGroupMoves() {
    QStandardItemModel rows;
    GroupedListView view;
    GroupedListModel& m = *view.Model();
    Attach(m, rows);
    view.SetGroupView(true);
    for (int r = 0; r < 200; ++r)
        rows.appendRow(Row({QString::number(r)}, 1));
    view.SetRowSelected(5, true);
    view.SetRowSelected(150, true);
    view.selectionModel()->setCurrentIndex(m.IndexOfRow(150), QItemSelectionModel::NoUpdate);
    QSignalSpy selection(view.selectionModel(), &QItemSelectionModel::selectionChanged);

    SetGroup(rows, 150, 2); // one row moves
    QCOMPARE(view.SelectedRows(), (QList<int>{5, 150}));
    QCOMPARE(m.RowOfIndex(view.currentIndex()), 150);
    for (int r = 0; r < 200; r += 2) // many rows move at once
        SetGroup(rows, r, 3);
    QCOMPARE(view.SelectedRows(), (QList<int>{5, 150}));
    QCOMPARE(Shape(m).left(8), QString("A[1,3,5,"));
    QVERIFY(view.isExpanded(m.IndexOfGroup(2))); // a group that appears is open
    QCOMPARE(selection.count(), 0);

    rows.removeRow(4); // rows after it move up; their selection follows
    QCOMPARE(view.SelectedRows(), (QList<int>{4, 149}));
    view.SetGroupView(false);
    QCOMPARE(view.SelectedRows(), (QList<int>{4, 149}));
}

// A click on a header sorts each group's rows by that column (names in the
// locale's collation, digits by value; sizes by the number the source gives),
// a second click reverses; the selection stays on its rows, and rows added
// later take their places.
void TestGroupedList::headerClicksSortWithinGroups() {
    MeasuredRows rows;
    GroupedListView view;
    GroupedListModel& m = *view.Model();
    m.SetHeaderLabels({"Name", "Size"});
    Attach(m, rows);
    view.SetGroupView(true);
    view.SetSortable(true);
    rows.appendRow(Row({"disc 10", "900"}, 1));
    rows.appendRow(Row({"Disc 9", "1,000"}, 1));
    rows.appendRow(Row({"apple", "20"}, 2));
    rows.appendRow(Row({"disc 1", "100,000"}, 1));
    view.resize(400, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(Shape(m), QString("A[disc 10,Disc 9,disc 1] B[apple]")); // the source's order
    view.SetRowSelected(1, true);

    const auto clickHeader = [&view](int column) {
        QHeaderView* header = view.header();
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    };
    clickHeader(0);
    QCOMPARE(Shape(m), QString("A[disc 1,Disc 9,disc 10] B[apple]"));
    clickHeader(0);
    QCOMPARE(Shape(m), QString("A[disc 10,Disc 9,disc 1] B[apple]"));
    clickHeader(1);
    QCOMPARE(Shape(m), QString("A[disc 10,Disc 9,disc 1] B[apple]"));
    QCOMPARE(view.header()->sortIndicatorSection(), 1);
    QCOMPARE(view.SelectedRows(), QList<int>{1});
    QCOMPARE(view.selectionModel()->selectedRows().value(0).data().toString(), QString("Disc 9"));

    rows.appendRow(Row({"disc 2", "950"}, 1));
    QCOMPARE(Shape(m), QString("A[disc 10,disc 2,Disc 9,disc 1] B[apple]"));
    rows.item(4, 1)->setText("5");
    QCOMPARE(Shape(m), QString("A[disc 2,disc 10,Disc 9,disc 1] B[apple]"));
    view.SetGroupView(false);
    QCOMPARE(Shape(m), QString("disc 2 apple disc 10 Disc 9 disc 1"));
    QCOMPARE(view.SelectedRows(), QList<int>{1});
}

// Indexes map to the source's cells; a text that could reverse what follows
// it is shown isolated, while the source's text, which exports read, stays as
// it is.
void TestGroupedList::textsComeFromTheSource() {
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

void TestGroupedList::selectionByRow() {
    QStandardItemModel rows;
    GroupedListView view;
    Attach(*view.Model(), rows);
    for (const int group : {2, 1, 9, 2, 3})
        rows.appendRow(Row({QString::number(rows.rowCount())}, group));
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
    QStandardItemModel rows;
    GroupedListView view;
    GroupedListModel& m = *view.Model();
    Attach(m, rows);
    view.SetGroupView(true);
    auto refill = [&] {
        rows.clear();
        for (const int group : {1, 2, 3})
            rows.appendRow(Row({QString::number(group - 1)}, group));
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
    QStandardItemModel rows;
    GroupedListView view;
    GroupedListModel& m = *view.Model();
    Attach(m, rows);
    view.SetGroupView(true);
    rows.appendRow(Row({"a"}, 1));
    rows.appendRow(Row({"c"}, 3));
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
    MeasuredRows rows;
    GroupedListView view;
    GroupedListModel& m = *view.Model();
    m.SetHeaderLabels({"N", "A rather long header"});
    m.setSourceModel(&rows);
    const QString longest = "the one text that is much longer than all the others";
    for (int i = 0; i < 5000; ++i)
        rows.appendRow(Row({i == 4321 ? longest : QString("x%1").arg(i), "y"}));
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
    MeasuredRows source;
    GroupedListView view;
    GroupedListModel& m = *view.Model();
    m.SetHeaderLabels({"SHA1"});
    m.setSourceModel(&source);
    QStringList texts;
    QRandomGenerator random(7);
    for (int i = 0; i < rows; ++i) {
        QString hex;
        for (int d = 0; d < 40; ++d)
            hex += QLatin1Char("0123456789ABCDEF"[random.bounded(16)]);
        texts << hex;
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
    for (const QString& text : std::as_const(texts))
        source.appendRow(Row({text}));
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

// A group header spans the viewport: after a sideways scroll the whole
// viewport is painted again, not only the strip that came into view (which
// left the header's text drawn twice).
void TestGroupedList::sidewaysScrollRedrawsHeaders() {
    QStandardItemModel rows;
    GroupedListView view;
    GroupedListModel& m = *view.Model();
    m.SetHeaderLabels({"a", "b", "c"});
    Attach(m, rows);
    view.SetGroupView(true);
    for (int r = 0; r < 5; ++r)
        rows.appendRow(Row({"x", "y", "z"}, 1));
    for (int column = 0; column < 3; ++column)
        view.setColumnWidth(column, 400);
    view.resize(300, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    struct PaintedRegion : QObject {
        QRegion painted;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint)
                painted += static_cast<QPaintEvent*>(event)->region();
            return false;
        }
    } spy;
    view.viewport()->installEventFilter(&spy);
    QCoreApplication::processEvents();
    spy.painted = QRegion();
    view.horizontalScrollBar()->setValue(120);
    QTRY_VERIFY(!spy.painted.isEmpty());
    QCoreApplication::processEvents();
    QCOMPARE(spy.painted.boundingRect(), view.viewport()->rect());
}

QTEST_MAIN(TestGroupedList)
#include "test_grouped_list.moc"
