/*
 * Drives a real GroupedListView over rows that change beneath it, and checks its selection,
 * sorting, folding, column widths and repainting. The tests edit a source item model; the view's
 * own GroupedListModel turns it into groups or a flat list, and the results are read back by
 * source row number or as the text Shape builds. Tests that click, paint or wait for a resize show
 * the view first and wait until it is exposed. Each test builds its own rows and view, so the
 * locale set in initTestCase is the one thing they share.
 */
#include "listkit/widgets/grouped_list_view.h"

#include "listkit/grouped_list_fixture.h"

#include <QHeaderView>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QStyle>
#include <QtTest>
#include <unicode/uloc.h>

using namespace listkit_test;

class TestGroupedListView : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void selectionSurvivesGroupMoves();
    void headerClicksSortWithinGroups();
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
void TestGroupedListView::initTestCase() {
    // ICU functions do nothing when the status passed in already holds a failure, so it has to
    // start as U_ZERO_ERROR.
    UErrorCode status = U_ZERO_ERROR;
    // The default locale holds for the whole process. Qt Test runs initTestCase before the other
    // tests and skips them if it fails, so none sorts under the machine's own locale.
    uloc_setDefault("en_US", &status);
    QVERIFY(U_SUCCESS(status));
}

// Rows that change group keep their selection and the current row, and the
// page is not told of a selection change it did not make.
void TestGroupedListView::selectionSurvivesGroupMoves() {
    // Declared before the view, so the rows outlive it.
    QStandardItemModel rows;
    GroupedListView view;
    GroupedListModel& m = *view.Model();
    Attach(m, rows);
    view.SetGroupView(true);
    // Each caption is the row's own number, so Shape lists source rows directly; all 200 start in
    // group A.
    for (int r = 0; r < 200; ++r)
        rows.appendRow(Row({QString::number(r)}, 1));
    view.SetRowSelected(5, true);
    view.SetRowSelected(150, true);
    // NoUpdate moves the current index and leaves the two selected rows as they are.
    view.selectionModel()->setCurrentIndex(m.IndexOfRow(150), QItemSelectionModel::NoUpdate);
    // The spy starts after the setup, so it counts only what the group moves cause.
    QSignalSpy selection(view.selectionModel(), &QItemSelectionModel::selectionChanged);

    SetGroup(rows, 150, 2); // one row moves
    QCOMPARE(view.SelectedRows(), (QList<int>{5, 150}));
    QCOMPARE(m.RowOfIndex(view.currentIndex()), 150);
    // Row 150 is even and moves a second time, from B to C, which leaves B empty; row 5 is odd and
    // stays in A.
    for (int r = 0; r < 200; r += 2) // many rows move at once
        SetGroup(rows, r, 3);
    QCOMPARE(view.SelectedRows(), (QList<int>{5, 150}));
    QCOMPARE(Shape(m).left(8), QString("A[1,3,5,"));
    // IndexOfGroup takes a position counted from 0, not a group ID: 2 is group C, whose ID is 3.
    QVERIFY(view.isExpanded(m.IndexOfGroup(2))); // a group that appears is open
    // Must come before the removal and the view switch below, which are not held to this silence.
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
void TestGroupedListView::headerClicksSortWithinGroups() {
    // MeasuredRows gives column 1 as numbers, so "1,000" sorts as 1000. As text it would come
    // before "900".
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

    // Aims at the middle of the section, away from its edges, where a press would start a resize
    // instead of a sort. The position is in viewport coordinates, as the click needs.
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
    // Sizes ascending (900, 1000, 100000) happen to give the same shape as names descending, so
    // only the indicator shows that the third click changed the column.
    QCOMPARE(view.header()->sortIndicatorSection(), 1);
    QCOMPARE(view.SelectedRows(), QList<int>{1});
    QCOMPARE(view.selectionModel()->selectedRows().value(0).data().toString(), QString("Disc 9"));

    // 950 falls between 900 and 1000, so the new row lands second in A. The edit to 5 then moves
    // it to the front.
    rows.appendRow(Row({"disc 2", "950"}, 1));
    QCOMPARE(Shape(m), QString("A[disc 10,disc 2,Disc 9,disc 1] B[apple]"));
    rows.item(4, 1)->setText("5");
    QCOMPARE(Shape(m), QString("A[disc 2,disc 10,Disc 9,disc 1] B[apple]"));
    // Without groups one order covers all the rows: 5, 20, 900, 1000, 100000, so "apple" now
    // stands between the discs.
    view.SetGroupView(false);
    QCOMPARE(Shape(m), QString("disc 2 apple disc 10 Disc 9 disc 1"));
    QCOMPARE(view.SelectedRows(), QList<int>{1});
}

// Selection is set and read by source row number in both views, and inverting it reaches only rows
// the current view shows.
void TestGroupedListView::selectionByRow() {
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
    // The grouped view shows rows 0, 1, 3 and 4, so the inverse of {0, 1, 4} is row 3 alone; row 2
    // is not picked up.
    view.InvertRowSelection();
    QCOMPARE(view.SelectedRows(), QList<int>{3});
    view.InvertRowSelection();
    QCOMPARE(view.SelectedRows(), (QList<int>{0, 1, 4}));

    view.SetGroupView(false); // the selection survives the switch
    QCOMPARE(view.SelectedRows(), (QList<int>{0, 1, 4}));
    // The flat view shows row 2 as well, so the same inversion now gives {2, 3}.
    view.InvertRowSelection();
    QCOMPARE(view.SelectedRows(), (QList<int>{2, 3}));
    QCOMPARE(view.SelectionMask().count(true), 2);
    QVERIFY(view.IsRowSelected(2));
    view.ClearRowSelection();
    QCOMPARE(view.SelectedRows(), QList<int>{});
    view.InvertRowSelection(); // from nothing: everything
    QCOMPARE(view.SelectedRows(), (QList<int>{0, 1, 2, 3, 4}));
}

// A fold belongs to the group, not to its rows: it has to last while the group is gone from the
// view and comes back.
void TestGroupedListView::foldedGroupsStayFolded() {
    QStandardItemModel rows;
    GroupedListView view;
    GroupedListModel& m = *view.Model();
    Attach(m, rows);
    view.SetGroupView(true);
    // clear() resets the source model, so every group header disappears before the same three
    // groups are filled again.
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

// A click on a header toggles its group only if AddGroups made it collapsible, which "C" is not,
// but Clicked is emitted either way.
void TestGroupedListView::clickFoldsOnlyCollapsibleGroups() {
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
    // The header's place is looked up at each click, since folding a group moves the headers below
    // it.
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
    // Two clicks on "A" and one on "C", which did not fold.
    QCOMPARE(clicks.count(), 3);
    QVERIFY(view.SelectedRows().isEmpty()); // headers are not rows
}

// The longest text sits at row 4321 of 5000, so looking only at the first rows would miss it.
void TestGroupedListView::autoSizeFitsLongestText() {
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
    // The texts in column 1 are a single "y", so its header decides the width; the next check
    // makes sure it did not just take column 0's.
    QVERIFY(view.columnWidth(1) >= view.header()->sectionSizeHint(1));
    QVERIFY(view.columnWidth(1) < view.columnWidth(0));
}

void TestGroupedListView::autoSizeFitsWidestOfEqualLengths_data() {
    // The two counts are meant to lie on either side of the number of rows the view measures; if
    // that number changes, check that they still do.
    QTest::addColumn<int>("rows");
    QTest::newRow("each text measured") << 3000;
    QTest::newRow("more rows than are measured") << 30000;
}

// Forty hex digits each, as SHA-1 texts are: one row is wider than all the
// others in a proportional font, and its column must show it whole.
void TestGroupedListView::autoSizeFitsWidestOfEqualLengths() {
    QFETCH(int, rows);
    MeasuredRows source;
    GroupedListView view;
    GroupedListModel& m = *view.Model();
    m.SetHeaderLabels({"SHA1"});
    m.setSourceModel(&source);
    QStringList texts;
    // A fixed seed gives the same texts on every run.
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
    // Finds the widest digit in the view's own font, so the test does not depend on which font the
    // machine has. Among equally wide digits the first is kept.
    for (const QChar c : QStringLiteral("0123456789ABCDEF")) {
        if (view.fontMetrics().horizontalAdvance(c) > widestAdvance) {
            widestAdvance = view.fontMetrics().horizontalAdvance(c);
            widestDigit = c;
        }
    }
    const QString widest(40, widestDigit);
    // Row 2993 of 3000, or 29993 of 30000. Its length is 40 like all the others, so length alone
    // cannot single it out.
    texts[rows - 7] = widest;
    for (const QString& text : std::as_const(texts))
        source.appendRow(Row({text}));
    view.AutoSizeColumns();
    QVERIFY2(view.columnWidth(0) >= view.fontMetrics().horizontalAdvance(widest),
             qPrintable(QStringLiteral("%1 < %2")
                            .arg(view.columnWidth(0))
                            .arg(view.fontMetrics().horizontalAdvance(widest))));
}

// The column takes the view's width less the margin and a scroll bar's extent, even though this
// empty list needs no scroll bar. With a 16-pixel bar, 217 gives 197 and 301 gives 281.
void TestGroupedListView::fillColumn() {
    GroupedListView view;
    view.setHeaderHidden(true);
    view.SetFillColumnMargin(4);
    view.resize(217, 100);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const int scrollBar = view.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &view);
    QCOMPARE(view.columnWidth(0), 217 - scrollBar - 4);
    view.resize(301, 100);
    // The new width may arrive only with later events, so this comparison is retried.
    QTRY_COMPARE(view.columnWidth(0), 301 - scrollBar - 4);
}

// A group header spans the viewport: after a sideways scroll the whole
// viewport is painted again, not only the strip that came into view (which
// left the header's text drawn twice).
void TestGroupedListView::sidewaysScrollRedrawsHeaders() {
    QStandardItemModel rows;
    GroupedListView view;
    GroupedListModel& m = *view.Model();
    m.SetHeaderLabels({"a", "b", "c"});
    Attach(m, rows);
    view.SetGroupView(true);
    for (int r = 0; r < 5; ++r)
        rows.appendRow(Row({"x", "y", "z"}, 1));
    // Three columns of 400 make 1200 pixels in a view 300 wide, which leaves room to scroll by
    // 120.
    for (int column = 0; column < 3; ++column)
        view.setColumnWidth(column, 400);
    view.resize(300, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Adds up the regions of the viewport's paint events. Returning false lets each event go on to
    // the viewport, which still paints.
    struct PaintedRegion : QObject {
        QRegion painted;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint)
                painted += static_cast<QPaintEvent*>(event)->region();
            return false;
        }
    } spy;
    view.viewport()->installEventFilter(&spy);
    // Paints left over from showing the window are handled and then forgotten, so that only those
    // caused by the scroll count.
    QCoreApplication::processEvents();
    spy.painted = QRegion();
    view.horizontalScrollBar()->setValue(120);
    QTRY_VERIFY(!spy.painted.isEmpty());
    // The first paint may not be the last; any that are still pending are gathered before the
    // comparison.
    QCoreApplication::processEvents();
    // Painting only the newly visible strip would give a rectangle 120 pixels wide, not the
    // viewport's full width.
    QCOMPARE(spy.painted.boundingRect(), view.viewport()->rect());
}

// Widgets need a QApplication, which QTEST_MAIN creates; the guiless variant would not do here.
QTEST_MAIN(TestGroupedListView)
#include "test_grouped_list_view.moc"
