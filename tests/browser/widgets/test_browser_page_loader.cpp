// Loading a catalogue cache into the browser page, and what a damaged or
// foreign one leaves.

#include "browser_page_test_fixture.h"

// The inherited init has already loaded the default cache once, so each test starts from a filled
// page and, where it needs to, overwrites the file and loads again.
class TestBrowserPageLoader : public BrowserPageTest {
    Q_OBJECT

private slots:
    void loadBuildsNavigationAndList();
    void damagedCacheKeepsCatalogue();
    void otherFormatOrMissingFileIsIgnored();
};

void TestBrowserPageLoader::loadBuildsNavigationAndList() {
    auto* tree = Child<QTreeWidget>("TreeView1");
    // "All" is not in the cache: three types are written and four entries appear, with "All" in
    // front.
    QCOMPARE(Texts(tree->invisibleRootItem()),
             (QStringList{"All", "Applications", "Operating Systems", "Empty Type"}));
    // Names under their type; one of type 0 and one of an unknown type under "All".
    QCOMPARE(Texts(Node("All")), (QStringList{"Orphan", "Loose"}));
    QCOMPARE(Texts(Node("Applications")), (QStringList{kQuillo, kDraftly}));
    QCOMPARE(Texts(Node("Operating Systems")), QStringList{kSkylane});
    QVERIFY(Node("Applications")->font(0).bold());
    QVERIFY(!Node("Applications/" + kQuillo)->font(0).bold());
    QCOMPARE(tree->currentItem(), Node("All"));

    // The added entry is a real record at the head of the type list, with id 0, which is also the
    // page's CurrentTypeID while no type is chosen.
    const ProductTypeDetails& all = *w_->productTypes.Head()->record;
    QCOMPARE(all.ID, 0u);
    QCOMPARE(all.ProductType, QString("All"));
    QCOMPARE(all.TreeNode, Node("All"));
    QCOMPARE(w_->productTypes.Count(), 4u);
    // Records point back at their tree nodes, so a type or name can be found in the tree without a
    // search.
    QCOMPARE(w_->productNames.Head()->record->TreeNode, Node("Applications/" + kQuillo));
    QCOMPARE(w_->info.HelpLink, QString("https://example.org/help"));
    QCOMPARE(w_->info.DatabaseUpdate, kUpdated);

    QCOMPARE(Captions(List("ListView3")),
             (QStringList{"All", "Applications", "Operating Systems", "Empty Type"}));
    // Column 1 holds the id: 2 for Operating Systems in row 2, and below it 2052 for Chinese in
    // row 1 of the languages.
    QCOMPARE(List("ListView3")->Model()->Text(2, 1), QString("2"));
    QCOMPARE(Captions(List("ListView5")), (QStringList{"All", "Chinese (Simplified)", "English"}));
    QCOMPARE(List("ListView5")->Model()->Text(1, 1), QString("2052"));

    GroupedListView* items = List("ListView1");
    QCOMPARE(Captions(items), kAllItems);
    QCOMPARE(Images(items), (QList<int>{2, 2, 1, 2, 2}));
    const QModelIndex size = items->Model()->IndexOfRow(0, 2);
    QVERIFY(size.data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight);
    QCOMPARE(size.data().toString(), FormatGroupedInteger(1024));
    // The model counts six columns for the view, yet Text can read further ones, such as column 8
    // on the next line.
    QCOMPARE(items->Model()->columnCount(), 6);
    QCOMPARE(items->Model()->Text(0, 8), kQuillo); // hidden: the product name
    QCOMPARE(page->CurrentTypeID, 0u);
    QCOMPARE(page->CurrentNameID, 0u);
    // Groups by language in list order, then the multilingual one; empty groups
    // and rows of a language without group are not shown.
    const GroupedListModel* m = items->Model();
    // Two languages and the multilingual group make three. Group 1 is English, with rows 0 and 2
    // of language 1033; row 4 has language 9999 and so no valid index.
    QCOMPARE(m->GroupCount(), 3);
    QCOMPARE(m->ShownGroupCount(), 3);
    QCOMPARE(m->GroupAt(2).header, QString("Multilingual | Language Pack"));
    QCOMPARE(m->GroupAt(2).id, 0);
    QCOMPARE(m->RowsOfGroup(1), (std::vector<int>{0, 2}));
    QVERIFY(!m->IndexOfRow(4).isValid());

    QVERIFY(Child<QLabel>("Panel12")->text().startsWith(
        "Database - Version 1.0.0.12 | Update " + FormatOleDateTime(kUpdated) + " | Items 5"));
    QCOMPARE(Summary(), "Items: 0 / 5 | Size: 0Byte / " + FormatSize(kAllBytes));
}

void TestBrowserPageLoader::damagedCacheKeepsCatalogue() {
    auto* tree = Child<QTreeWidget>("TreeView1");
    // A choice other than "All" is made first, so that a rebuild or a reset by the failing loads
    // would show in the checks at the end.
    tree->setCurrentItem(Node("Applications"));
    const QString path = w_->info.LocalCachePath;
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    const QByteArray good = file.readAll();
    // Cutting nine bytes off leaves a file that starts correctly and fails while it is being read.
    file.resize(good.size() - 9); // the stream ends early
    file.close();
    QVERIFY_THROWS_EXCEPTION(CacheDamaged, LoadCatalogue());

    // Sound compression around a payload whose item count cannot fit.
    CatalogueCacheHeader header;
    header.DatabaseVersion.Set(1, 0, 0, 12);
    Items items;
    // One item is enough: its real count of 1 has just the low byte set, which is the byte
    // overwritten below.
    items.Add(ItemDetails{});
    QByteArray payload =
        BuildCachePayload(header, ProductTypes(), ProductNames(), items, LocalNames());
    // With no types and no names written, the count is at offset 40. Setting the byte to 0x7F
    // makes it claim 127 items where the payload holds one.
    payload[24 + 4 + 4 + 4 + 4] = char(0x7F); // the item count's low byte
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Compressed after the change, so unpacking succeeds and the error has to be found in the
    // contents.
    file.write(CompressedPayload(payload));
    file.close();
    QVERIFY_THROWS_EXCEPTION(CacheDamaged, LoadCatalogue());

    // Neither failed load may have touched the lists, the tree, the choice or the shown rows.
    QCOMPARE(w_->items.Count(), 5u);
    QCOMPARE(tree->topLevelItemCount(), 4);
    QCOMPARE(tree->currentItem(), Node("Applications"));
    QCOMPARE(page->CurrentTypeID, 1u);
    // Applications has items 1, 2, 3 and 5. Item 5 counts by its own type id, although its product
    // name belongs to Operating Systems.
    QCOMPARE(List("ListView1")->Model()->RowCount(), 4);
    // A full tip has eight lines and so seven line breaks; the row still reaches a complete
    // record.
    QCOMPARE(List("ListView1")->TipOfRow(0).count('\n'), 7);
}

void TestBrowserPageLoader::otherFormatOrMissingFileIsIgnored() {
    const QString path = w_->info.LocalCachePath;
    // The choice shows whether a load was ignored, since a successful one sets it back to "All".
    Child<QTreeWidget>("TreeView1")->setCurrentItem(Node("Applications"));
    QVERIFY(QFile::remove(path));
    // The same contents as version 1.0.0.13. A difference in the last part alone is enough for the
    // file to be passed over, without an exception.
    WriteCatalogue(path, 13);
    LoadCatalogue();
    // Another format: whatever follows its header is not judged.
    CatalogueCacheHeader header;
    header.DatabaseVersion.Set(2, 0, 0, 0);
    QByteArray payload =
        BuildCachePayload(header, ProductTypes(), ProductNames(), Items(), LocalNames()) +
        "no catalogue of ours";
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(CompressedPayload(payload));
    file.close();
    LoadCatalogue();
    QVERIFY(QFile::remove(path));
    // A missing file is not an error either; an exception here would fail the test.
    LoadCatalogue();

    QCOMPARE(w_->items.Count(), 5u);
    QCOMPARE(w_->info.DatabaseUpdate, kUpdated);
    QCOMPARE(page->CurrentTypeID, 1u);
    QCOMPARE(Captions(List("ListView1")).size(), 4);

    // A later sound cache is loaded again and resets the choice.
    WriteCatalogue(path);
    // This load succeeds on the same page after three ignored ones, so they leave nothing behind
    // that blocks it.
    LoadCatalogue();
    QCOMPARE(page->CurrentTypeID, 0u);
    QCOMPARE(Captions(List("ListView1")), kAllItems);
    // The rebuild makes new records and a new tree, and the first record must point at the new
    // "All" node.
    QCOMPARE(w_->productTypes.Head()->record->TreeNode, Node("All"));
}

// Supplies main for this test program; the moc file below carries the meta-object code of the
// class declared above.
QTEST_MAIN(TestBrowserPageLoader)
#include "test_browser_page_loader.moc"
