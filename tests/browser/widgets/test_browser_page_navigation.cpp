// Choosing a category on the browser page: the tree, the advanced view's
// lists and switching between the two.

#include "browser_page_test_fixture.h"

// Each test drives the page's own widgets, found by object name, and reads back the two ids the
// page keeps together with the captions on screen. An id of 0 means no choice at that level, so 0
// and 0 is the root, "All".
class TestBrowserPageNavigation : public BrowserPageTest {
    Q_OBJECT

private slots:
    void categoryChoice_data();
    void categoryChoice();
    void treeKeepsOneTypeOpen();
    void advancedViewLists();
    void switchingViewsCarriesTheChoice();
};

void TestBrowserPageNavigation::categoryChoice_data() {
    QTest::addColumn<QString>("node");
    QTest::addColumn<quint32>("type");
    QTest::addColumn<quint32>("name");
    QTest::addColumn<QStringList>("listed");
    QTest::newRow("root") << "All" << 0u << 0u << kAllItems;
    QTest::newRow("type") << "Applications" << 1u << 0u
                          << QStringList{kQuilloX86, kQuilloX64, kDraftlyItem, kSkylaneWave4};
    QTest::newRow("name") << "Applications/" + kQuillo << 1u << 11u
                          << QStringList{kQuilloX86, kQuilloX64};
    // A name filters alone once it is set: kSkylaneWave4 is listed here although the "type" row
    // above has it under type 1, not 2.
    QTest::newRow("name wins over type") << "Operating Systems/" + kSkylane << 2u << 21u
                                         << QStringList{kSkylaneWave6, kSkylaneWave4};
    // This name hangs directly under the root, so the type stays 0 while the name becomes 40. An
    // empty result shows as one caption, not as an empty list.
    QTest::newRow("name under the root") << "All/Loose" << 0u << 40u << QStringList{"No results"};
    QTest::newRow("type without items") << "Empty Type" << 3u << 0u << QStringList{"No results"};
}

void TestBrowserPageNavigation::categoryChoice() {
    QFETCH(QString, node);
    QFETCH(quint32, type);
    QFETCH(quint32, name);
    QFETCH(QStringList, listed);
    auto* tree = Child<QTreeWidget>("TreeView1");
    // QTreeWidget signals a new current item only when it differs from the old one, so a node that
    // was already current would leave the page's handler untested.
    tree->setCurrentItem(Node("Operating Systems")); // start from somewhere else
    tree->setCurrentItem(Node(node));
    QCOMPARE(page->CurrentTypeID, type);
    QCOMPARE(page->CurrentNameID, name);
    QCOMPARE(Captions(List("ListView1")), listed);
}

void TestBrowserPageNavigation::treeKeepsOneTypeOpen() {
    auto* tree = Child<QTreeWidget>("TreeView1");
    Node("Applications")->setExpanded(true);
    // Opening the second type has to close the first.
    Node("Operating Systems")->setExpanded(true);
    QVERIFY(!Node("Applications")->isExpanded());
    QVERIFY(Node("Operating Systems")->isExpanded());

    tree->setCurrentItem(Node("Operating Systems/" + kSkylane)); // a name leaves its type open
    QVERIFY(Node("Operating Systems")->isExpanded());
    tree->setCurrentItem(Node("Operating Systems")); // a type closes everything, itself too
    QVERIFY(!Node("Operating Systems")->isExpanded());
    // The name chosen two steps earlier is dropped, leaving the type as the only filter.
    QCOMPARE(page->CurrentTypeID, 2u);
    QCOMPARE(page->CurrentNameID, 0u);
}

// Each step starts from the choice the one before it left, so the steps cannot be reordered.
void TestBrowserPageNavigation::advancedViewLists() {
    GroupedListView* types = List("ListView3");
    GroupedListView* names = List("ListView4");
    GroupedListView* items = List("ListView1");
    // The choice is made in the tree before the switch, so the advanced lists must take it over
    // when they appear.
    Child<QTreeWidget>("TreeView1")->setCurrentItem(Node("Applications/" + kQuillo));
    Child<QToolButton>("ToolButton9")->click();
    QVERIFY(Child<QWidget>("GridPanel1")->isVisible());
    QVERIFY(!Child<QWidget>("Panel4")->isVisible());
    // One image per row: 0 marks the chosen row and -1 the others. Row 0 is "All", so
    // Applications, type 1, is marked at row 1.
    QCOMPARE(Images(types), (QList<int>{-1, 0, -1, -1}));
    QCOMPARE(Captions(names), (QStringList{"All", kQuillo, kDraftly}));
    QCOMPARE(Images(names), (QList<int>{-1, 0, -1}));

    ClickRow(types, 2); // Operating Systems
    QCOMPARE(page->CurrentTypeID, 2u);
    // Changing the type resets the name, which moves the mark in the names list to its "All" row.
    QCOMPARE(page->CurrentNameID, 0u);
    QCOMPARE(Images(types), (QList<int>{-1, -1, 0, -1}));
    QCOMPARE(Captions(names), (QStringList{"All", kSkylane}));
    QCOMPARE(Images(names), (QList<int>{0, -1}));
    // Only the type filters now, so kSkylaneWave4, an item of type 1, is absent until the name is
    // clicked.
    QCOMPARE(Captions(items), QStringList{kSkylaneWave6});

    ClickRow(names, 1); // Skylane: its items of any type
    QCOMPARE(page->CurrentNameID, 21u);
    QCOMPARE(Images(names), (QList<int>{-1, 0}));
    QCOMPARE(Captions(items), (QStringList{kSkylaneWave6, kSkylaneWave4}));

    ClickRow(types, 2); // the current type again: back to all its names
    QCOMPARE(page->CurrentNameID, 0u);
    QCOMPARE(Captions(items), QStringList{kSkylaneWave6});
    QCOMPARE(Images(names), (QList<int>{0, -1}));

    // Again with "All" names chosen, and a click in the language list: no
    // refill, so the selection in the item list stays.
    items->SetRowSelected(0, true);
    ClickRow(types, 2);
    ClickRow(List("ListView5"), 1);
    QCOMPARE(items->SelectedRows(), QList<int>{0});
    QCOMPARE(page->CurrentTypeID, 2u);

    ClickRow(types, 3); // a type without names
    QCOMPARE(Captions(names), QStringList{"All"});
    ClickRow(types, 0); // all types: every name after "All"
    QCOMPARE(Captions(names), (QStringList{"All", kQuillo, kDraftly, kSkylane, "Orphan", "Loose"}));
    QCOMPARE(Captions(items), kAllItems);
}

void TestBrowserPageNavigation::switchingViewsCarriesTheChoice() {
    auto* tree = Child<QTreeWidget>("TreeView1");
    auto* toggle = Child<QToolButton>("ToolButton9");
    GroupedListView* items = List("ListView1");
    // The tooltip tells which view a click leads to, so it changes with every switch.
    QCOMPARE(toggle->toolTip(), QString("Show advanced interface"));
    toggle->click();
    QCOMPARE(toggle->toolTip(), QString("Show standard interfaces"));

    ClickRow(List("ListView3"), 1);
    ClickRow(List("ListView4"), 2); // Draftly
    items->SetRowSelected(0, true);
    toggle->click();
    QCOMPARE(toggle->toolTip(), QString("Show advanced interface"));
    QVERIFY(Child<QWidget>("Panel4")->isVisible());
    QVERIFY(!Child<QWidget>("GridPanel1")->isVisible());
    // Going back selects the node of the chosen type and name: row 1 is Applications, and row 2 of
    // its names, after "All" and Quillo, is Draftly.
    QCOMPARE(tree->currentItem(), Node("Applications/" + kDraftly));
    QCOMPARE(items->SelectedRows(), QList<int>{0}); // no refill

    toggle->click();
    ClickRow(List("ListView3"), 2); // a type only
    toggle->click();
    // Clicking a new type cleared the name, so the tree lands on the type's own node, not on a
    // name below it.
    QCOMPARE(tree->currentItem(), Node("Operating Systems"));
    toggle->click();
    ClickRow(List("ListView3"), 0); // "All"
    toggle->click();
    // With both ids at 0 the tree goes to the root.
    QCOMPARE(tree->currentItem(), Node("All"));
    QCOMPARE(page->CurrentTypeID, 0u);
    QCOMPARE(Captions(items), kAllItems);
}

QTEST_MAIN(TestBrowserPageNavigation)
#include "test_browser_page_navigation.moc"
