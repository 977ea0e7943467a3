// Sorting the item list by its columns.

#include "browser_page_test_fixture.h"

class TestItemListModel : public BrowserPageTest {
    Q_OBJECT

private slots:
    void headerClicksSortTheItems();
};

// A click on a header sorts each language's items by that column, another
// click reverses; the order holds through a refill.
void TestItemListModel::headerClicksSortTheItems() {
    GroupedListView* items = List("ListView1");
    const GroupedListModel* m = items->Model();
    const auto english = [m] {
        QStringList names;
        const QModelIndex group = m->IndexOfGroup(m->GroupPositionOf(1033));
        for (int r = 0; r < m->rowCount(group); ++r)
            names.append(m->Text(m->RowOfIndex(m->index(r, 0, group)), ColName));
        return names;
    };
    const auto clickHeader = [items](int column) {
        QHeaderView* header = items->header();
        QTest::mouseClick(
            header->viewport(), Qt::LeftButton, {},
            QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
    };
    QCOMPARE(english(), (QStringList{kQuilloX86, kDraftlyItem})); // the catalogue's order
    clickHeader(ColName);
    QCOMPARE(english(), (QStringList{kDraftlyItem, kQuilloX86}));
    clickHeader(ColFileSize); // 1,024 and 4,096 bytes
    QCOMPARE(english(), (QStringList{kQuilloX86, kDraftlyItem}));
    clickHeader(ColFileSize);
    QCOMPARE(english(), (QStringList{kDraftlyItem, kQuilloX86}));
    auto* edit = Child<QLineEdit>("Edit1");
    edit->setText(kDraftly.toLower());
    edit->clear();
    QCOMPARE(english(), (QStringList{kDraftlyItem, kQuilloX86}));
    QCOMPARE(items->header()->sortIndicatorSection(), int(ColFileSize));
}

QTEST_MAIN(TestItemListModel)
#include "test_item_list_model.moc"
