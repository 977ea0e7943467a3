#include "browser/item_texts.h"
#include "browser/widgets/browser_page.h"
#include "catalogue/cache_writer.h"
#include "invented_catalogue.h"
#include "language/text_numbers.h"
#include "listkit/widgets/grouped_list_view.h"
#include "platform/size_text.h"
#include "support/cache_fixtures.h"
#include "support/column_widths.h"
#include "support/items.h"
#include "support/named_child.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QClipboard>
#include <QDate>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

namespace {

double Ole(int y, int m, int d, int h, int min) {
    return double(QDate(1899, 12, 30).daysTo(QDate(y, m, d))) + (h * 60 + min) / 1440.0;
}

const double kUpdated = Ole(2010, 7, 9, 15, 57);
const double kPosted = Ole(2009, 10, 22, 8, 5);

// Three lines of the invented catalogue and their items: two of Quillo, one of
// Draftly, two of Skylane.
const QString kQuillo = invented::kQuillo;
const QString kDraftly = invented::kDraftly;
const QString kSkylane = invented::kSkylane;
const QString kQuilloX86 = invented::Name(kQuillo, invented::kHarvest32, "(x86)");
const QString kQuilloX64 = invented::Name(kQuillo, invented::kHarvest32, "(x64)");
const QString kDraftlyItem = invented::Name(kDraftly, invented::kHarvest32);
const QString kSkylaneWave6 = invented::Name(kSkylane, invented::kWave6);
const QString kSkylaneWave4 = invented::Name(kSkylane, invented::kWave4);

ItemDetails Item(quint32 id, const QString& name, const char* file, const char* size,
                 const QString& fileId, quint32 type, quint32 productName, quint32 lcid) {
    ItemDetails i = CatalogueItem(id, name, file, size, fileId);
    i.SHA1 = QString(40, QChar('A' + id));
    i.ISOCRC = QString(8, QChar('0' + id));
    i.DatePosted = kPosted;
    i.ProductTypeID = type;
    i.ProductNameID = productName;
    i.LCID = lcid;
    i.ProductType = type == 2 ? "Operating Systems" : "Applications";
    i.ProductName = productName == 11 ? kQuillo : productName == 12 ? kDraftly : kSkylane;
    return i;
}

// Three types, one without names; a name of an unknown type and one of type 0;
// an item whose name belongs to another type; an item of a language without
// group; an item without hash.
void WriteCatalogue(const QString& path, quint32 versionPart4 = 12) {
    CatalogueCacheHeader header;
    header.DatabaseVersion.Set(1, 0, 0, versionPart4);
    header.DatabaseUpdate = kUpdated;
    header.ApplicationUpdateLink = "https://example.org/update";
    header.HelpLink = "https://example.org/help";
    ProductTypes types;
    types.Add({1, "Applications", nullptr});
    types.Add({2, "Operating Systems", nullptr});
    types.Add({3, "Empty Type", nullptr});
    ProductNames names;
    names.Add({11, 1, kQuillo, nullptr});
    names.Add({12, 1, kDraftly, nullptr});
    names.Add({21, 2, kSkylane, nullptr});
    names.Add({31, 9, "Orphan", nullptr});
    names.Add({40, 0, "Loose", nullptr});
    Items items;
    items.Add(Item(1, kQuilloX86, "quillo_x86.iso", "1024", QString(32, '1'), 1, 11, 1033));
    items.Add(Item(2, kQuilloX64, "quillo_x64.iso", "2048", QString(32, '2'), 1, 11, 2052));
    items.Add(Item(3, kDraftlyItem, "draftly.iso", "4096", QString(), 1, 12, 1033));
    items.Add(Item(4, kSkylaneWave6, "sky_w6.iso", "4294967296", QString(32, '4'), 2, 21, 0));
    items.Add(Item(5, kSkylaneWave4, "sky_w4.iso", "100", QString(32, '5'), 1, 21, 9999));
    LocalNames languages;
    languages.Add({"Chinese (Simplified)", 2052});
    languages.Add({"English", 1033});
    WriteCatalogueCache(path, header, types, names, items, languages);
}

// One type, one name of it and the given items, no languages.
void WriteOneProductCatalogue(const QString& path, const Items& items) {
    CatalogueCacheHeader header;
    header.DatabaseVersion.Set(1, 0, 0, 12);
    ProductTypes types;
    types.Add({1, "Applications", nullptr});
    ProductNames names;
    names.Add({11, 1, kQuillo, nullptr});
    WriteCatalogueCache(path, header, types, names, items, LocalNames());
}

QStringList Captions(const GroupedListView* list) {
    QStringList captions;
    for (int r = 0; r < list->Model()->RowCount(); ++r)
        captions.append(list->Model()->Text(r, 0));
    return captions;
}

QList<int> Images(const GroupedListView* list) {
    QList<int> images;
    for (int r = 0; r < list->Model()->RowCount(); ++r)
        images.append(list->Model()->Image(r));
    return images;
}

QStringList Texts(const QTreeWidgetItem* parent) {
    QStringList texts;
    for (int i = 0; i < parent->childCount(); ++i)
        texts.append(parent->child(i)->text(0));
    return texts;
}

const QStringList kAllItems = {kQuilloX86, kQuilloX64, kDraftlyItem, kSkylaneWave6, kSkylaneWave4};
const qint64 kAllBytes = 1024 + 2048 + 4096 + 4294967296ll + 100;

} // namespace

// What the window would hand the page; never freed, as the window's own.
struct PageWorld {
    Info info;
    MUI mui;
    ProductTypes productTypes;
    ProductNames productNames;
    Items items;
    LocalNames localNames;
    std::atomic<bool> updateCheck{false};
    std::atomic<bool> download{false};
    int downloadStep = 0;
    StatusNote downloadNote;
    BrowsedCatalogue Browsed() { return {productTypes, productNames, items, localNames}; }
};

PageWorld* w_ = nullptr;

class TestBrowserPage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void loadBuildsNavigationAndList();
    void categoryChoice_data();
    void categoryChoice();
    void treeKeepsOneTypeOpen();
    void advancedViewLists();
    void switchingViewsCarriesTheChoice();
    void keywordBox();
    void downloadStates();
    void placeholderGroup();
    void keysAndSummary();
    void hugeSizesSumToTheLargest();
    void clipboard();
    void downloadSaysWhatItCopied();
    void infoTip();
    void damagedCacheKeepsCatalogue();
    void otherFormatOrMissingFileIsIgnored();
    void languageSwitch();
    void columnsShowWholeTexts();
    void statusLineFollowsWorkers();
    void keystrokesOnALargeCatalogue();
    void headerClicksSortTheItems();

private:
    template <typename T> T* Child(const char* name) { return NamedChild<T>(page.get(), name); }
    GroupedListView* List(const char* name) { return Child<GroupedListView>(name); }
    QTreeWidgetItem* Node(const QString& path);
    void ClickRow(GroupedListView* list, int row);
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
        QTest::keyClick(List("ListView1"), Qt::Key(key), modifiers);
    }
    QString Summary() { return Child<QLabel>("Panel13")->text(); }
    // What the window does: load the cache, then rebuild the page from it.
    void LoadCatalogue() {
        try {
            if (LoadCatalogueCache(w_->info, w_->Browsed(), page->LoadHooks()) ==
                CatalogueLoad::Loaded)
                page->RebuildFromCatalogue();
        } catch (const CacheError&) {
            page->CatalogueLoadFailed();
            throw;
        }
    }

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<BrowserPage> page;
};

QTreeWidgetItem* TestBrowserPage::Node(const QString& path) {
    auto* tree = Child<QTreeWidget>("TreeView1");
    QTreeWidgetItem* node = tree->invisibleRootItem();
    for (const QString& part : path.split('/')) {
        QTreeWidgetItem* next = nullptr;
        for (int i = 0; i < node->childCount() && !next; ++i)
            if (node->child(i)->text(0) == part)
                next = node->child(i);
        if (!next)
            qFatal("no tree node %s", qPrintable(path));
        node = next;
    }
    return node;
}

void TestBrowserPage::ClickRow(GroupedListView* list, int row) {
    const QModelIndex at = list->Model()->IndexOfRow(row);
    QVERIFY(at.isValid());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(at).center());
}

void TestBrowserPage::initTestCase() {
    w_ = new PageWorld;
}

void TestBrowserPage::init() {
    w_->mui.LoadLanguage(MUI::English);
    dir = std::make_unique<QTemporaryDir>();
    w_->info.SetUp(dir->path(), QString());
    WriteCatalogue(w_->info.LocalCachePath);
    page = std::make_unique<BrowserPage>(BrowserPageContext{w_->info, w_->mui, w_->Browsed(),
                                                            w_->updateCheck, w_->download,
                                                            w_->downloadStep, w_->downloadNote});
    // Every refill and regrouping of the lists keeps the models' contract.
    for (const char* list : {"ListView1", "ListView3", "ListView4", "ListView5"})
        new QAbstractItemModelTester(List(list)->Model(),
                                     QAbstractItemModelTester::FailureReportingMode::QtTest,
                                     page.get());
    page->resize(900, 600);
    page->show();
    QVERIFY(QTest::qWaitForWindowExposed(page.get()));
    LoadCatalogue();
}

void TestBrowserPage::cleanup() {
    page.reset();
    // No record may point at the tree of a page that is gone.
    for (auto* n = w_->productNames.Head(); n; n = n->next.get())
        QCOMPARE(n->record->TreeNode, nullptr);
}

void TestBrowserPage::loadBuildsNavigationAndList() {
    auto* tree = Child<QTreeWidget>("TreeView1");
    QCOMPARE(Texts(tree->invisibleRootItem()),
             (QStringList{"All", "Applications", "Operating Systems", "Empty Type"}));
    // Names under their type; one of type 0 and one of an unknown type under "All".
    QCOMPARE(Texts(Node("All")), (QStringList{"Orphan", "Loose"}));
    QCOMPARE(Texts(Node("Applications")), (QStringList{kQuillo, kDraftly}));
    QCOMPARE(Texts(Node("Operating Systems")), QStringList{kSkylane});
    QVERIFY(Node("Applications")->font(0).bold());
    QVERIFY(!Node("Applications/" + kQuillo)->font(0).bold());
    QCOMPARE(tree->currentItem(), Node("All"));

    const ProductTypeDetails& all = *w_->productTypes.Head()->record;
    QCOMPARE(all.ID, 0u);
    QCOMPARE(all.ProductType, QString("All"));
    QCOMPARE(all.TreeNode, Node("All"));
    QCOMPARE(w_->productTypes.Count(), 4u);
    QCOMPARE(w_->productNames.Head()->record->TreeNode, Node("Applications/" + kQuillo));
    QCOMPARE(w_->info.HelpLink, QString("https://example.org/help"));
    QCOMPARE(w_->info.DatabaseUpdate, kUpdated);

    QCOMPARE(Captions(List("ListView3")),
             (QStringList{"All", "Applications", "Operating Systems", "Empty Type"}));
    QCOMPARE(List("ListView3")->Model()->Text(2, 1), QString("2"));
    QCOMPARE(Captions(List("ListView5")), (QStringList{"All", "Chinese (Simplified)", "English"}));
    QCOMPARE(List("ListView5")->Model()->Text(1, 1), QString("2052"));

    GroupedListView* items = List("ListView1");
    QCOMPARE(Captions(items), kAllItems);
    QCOMPARE(Images(items), (QList<int>{2, 2, 1, 2, 2}));
    const QModelIndex size = items->Model()->IndexOfRow(0, 2);
    QVERIFY(size.data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight);
    QCOMPARE(size.data().toString(), FormatGroupedInteger(1024));
    QCOMPARE(items->Model()->columnCount(), 6);
    QCOMPARE(items->Model()->Text(0, 8), kQuillo); // hidden: the product name
    QCOMPARE(page->CurrentTypeID, 0u);
    QCOMPARE(page->CurrentNameID, 0u);
    // Groups by language in list order, then the multilingual one; empty groups
    // and rows of a language without group are not shown.
    const GroupedListModel* m = items->Model();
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

void TestBrowserPage::categoryChoice_data() {
    QTest::addColumn<QString>("node");
    QTest::addColumn<quint32>("type");
    QTest::addColumn<quint32>("name");
    QTest::addColumn<QStringList>("listed");
    QTest::newRow("root") << "All" << 0u << 0u << kAllItems;
    QTest::newRow("type") << "Applications" << 1u << 0u
                          << QStringList{kQuilloX86, kQuilloX64, kDraftlyItem, kSkylaneWave4};
    QTest::newRow("name") << "Applications/" + kQuillo << 1u << 11u
                          << QStringList{kQuilloX86, kQuilloX64};
    QTest::newRow("name wins over type") << "Operating Systems/" + kSkylane << 2u << 21u
                                         << QStringList{kSkylaneWave6, kSkylaneWave4};
    QTest::newRow("name under the root") << "All/Loose" << 0u << 40u << QStringList{"No results"};
    QTest::newRow("type without items") << "Empty Type" << 3u << 0u << QStringList{"No results"};
}

void TestBrowserPage::categoryChoice() {
    QFETCH(QString, node);
    QFETCH(quint32, type);
    QFETCH(quint32, name);
    QFETCH(QStringList, listed);
    auto* tree = Child<QTreeWidget>("TreeView1");
    tree->setCurrentItem(Node("Operating Systems")); // start from somewhere else
    tree->setCurrentItem(Node(node));
    QCOMPARE(page->CurrentTypeID, type);
    QCOMPARE(page->CurrentNameID, name);
    QCOMPARE(Captions(List("ListView1")), listed);
}

void TestBrowserPage::treeKeepsOneTypeOpen() {
    auto* tree = Child<QTreeWidget>("TreeView1");
    Node("Applications")->setExpanded(true);
    Node("Operating Systems")->setExpanded(true);
    QVERIFY(!Node("Applications")->isExpanded());
    QVERIFY(Node("Operating Systems")->isExpanded());

    tree->setCurrentItem(Node("Operating Systems/" + kSkylane)); // a name leaves its type open
    QVERIFY(Node("Operating Systems")->isExpanded());
    tree->setCurrentItem(Node("Operating Systems")); // a type closes everything, itself too
    QVERIFY(!Node("Operating Systems")->isExpanded());
    QCOMPARE(page->CurrentTypeID, 2u);
    QCOMPARE(page->CurrentNameID, 0u);
}

void TestBrowserPage::advancedViewLists() {
    GroupedListView* types = List("ListView3");
    GroupedListView* names = List("ListView4");
    GroupedListView* items = List("ListView1");
    Child<QTreeWidget>("TreeView1")->setCurrentItem(Node("Applications/" + kQuillo));
    Child<QToolButton>("ToolButton9")->click();
    QVERIFY(Child<QWidget>("GridPanel1")->isVisible());
    QVERIFY(!Child<QWidget>("Panel4")->isVisible());
    QCOMPARE(Images(types), (QList<int>{-1, 0, -1, -1}));
    QCOMPARE(Captions(names), (QStringList{"All", kQuillo, kDraftly}));
    QCOMPARE(Images(names), (QList<int>{-1, 0, -1}));

    ClickRow(types, 2); // Operating Systems
    QCOMPARE(page->CurrentTypeID, 2u);
    QCOMPARE(page->CurrentNameID, 0u);
    QCOMPARE(Images(types), (QList<int>{-1, -1, 0, -1}));
    QCOMPARE(Captions(names), (QStringList{"All", kSkylane}));
    QCOMPARE(Images(names), (QList<int>{0, -1}));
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

void TestBrowserPage::switchingViewsCarriesTheChoice() {
    auto* tree = Child<QTreeWidget>("TreeView1");
    auto* toggle = Child<QToolButton>("ToolButton9");
    GroupedListView* items = List("ListView1");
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
    QCOMPARE(tree->currentItem(), Node("Applications/" + kDraftly));
    QCOMPARE(items->SelectedRows(), QList<int>{0}); // no refill

    toggle->click();
    ClickRow(List("ListView3"), 2); // a type only
    toggle->click();
    QCOMPARE(tree->currentItem(), Node("Operating Systems"));
    toggle->click();
    ClickRow(List("ListView3"), 0); // "All"
    toggle->click();
    QCOMPARE(tree->currentItem(), Node("All"));
    QCOMPARE(page->CurrentTypeID, 0u);
    QCOMPARE(Captions(items), kAllItems);
}

void TestBrowserPage::keywordBox() {
    auto* edit = Child<QLineEdit>("Edit1");
    auto* button = Child<QToolButton>("ToolButton2");
    QCOMPARE(button->toolTip(), QString("Enter keywords begin filter"));
    edit->setText(kQuillo.toUpper());
    QCOMPARE(Captions(List("ListView1")), (QStringList{kQuilloX86, kQuilloX64}));
    QCOMPARE(button->toolTip(), QString("Cancel filter by keyword"));
    edit->setText(kQuillo.toLower());
    QCOMPARE(Captions(List("ListView1")), (QStringList{kQuilloX86, kQuilloX64}));
    edit->setText("4294967296"); // a size
    QCOMPARE(Captions(List("ListView1")), QStringList{kSkylaneWave6});
    button->click();
    QCOMPARE(edit->text(), QString());
    QCOMPARE(Captions(List("ListView1")), kAllItems);
    QCOMPARE(button->toolTip(), QString("Enter keywords begin filter"));
}

void TestBrowserPage::downloadStates() {
    auto* can = Child<QAction>("Canbedownloaded1");
    auto* cannot = Child<QAction>("Cannotbedownloaded1");
    auto* all = Child<QAction>("Allitems1");
    GroupedListView* items = List("ListView1");
    QVERIFY(can->isChecked() && cannot->isChecked());
    can->trigger();
    QCOMPARE(Captions(items), QStringList{kDraftlyItem});
    cannot->trigger();
    QCOMPARE(Captions(items), QStringList{"No results"});
    QCOMPARE(Images(items), QList<int>{0});
    all->trigger();
    QVERIFY(can->isChecked() && cannot->isChecked());
    QCOMPARE(Captions(items), kAllItems);
    items->SetRowSelected(1, true);
    all->trigger(); // both checked already: no refill
    QCOMPARE(items->SelectedRows(), QList<int>{1});
}

void TestBrowserPage::placeholderGroup() {
    const QByteArray saved = qgetenv("LC_ALL");
    GroupedListView* items = List("ListView1");
    Child<QAction>("Canbedownloaded1")->trigger();
    qputenv("LC_ALL", "de_DE.UTF-8"); // 1031: no group of that language
    Child<QAction>("Cannotbedownloaded1")->trigger();
    QCOMPARE(items->Model()->RowGroup(0), 1031);
    QVERIFY(!items->Model()->IndexOfRow(0).isValid());
    Child<QAction>("GroupingbyLanguage1")->trigger();
    QVERIFY(!items->GroupView());
    QVERIFY(items->Model()->IndexOfRow(0).isValid());
    Key(Qt::Key_A); // even selected, the placeholder counts for nothing
    QCOMPARE(items->SelectedRows(), QList<int>{0});
    QCOMPARE(Summary(), QString("Items: 0 / 0 | Size: 0Byte / 0Byte"));

    Child<QAction>("GroupingbyLanguage1")->trigger();
    qputenv("LC_ALL", "en_US.UTF-8"); // 1033 has a group
    Child<QAction>("Allitems1")->trigger();
    Child<QAction>("Canbedownloaded1")->trigger();
    Child<QAction>("Cannotbedownloaded1")->trigger();
    QCOMPARE(items->Model()->RowGroup(0), 1033);
    QVERIFY(items->Model()->IndexOfRow(0).isValid());
    if (saved.isNull())
        qunsetenv("LC_ALL");
    else
        qputenv("LC_ALL", saved);
}

// Sizes come from the server as texts; two at the largest number must not
// add up to a negative size.
void TestBrowserPage::hugeSizesSumToTheLargest() {
    Items items;
    for (quint32 id : {1u, 2u, 3u})
        items.Add(Item(id, "Huge", "huge.iso", "9223372036854775807", QString(32, '1'), 1, 11, 0));
    WriteOneProductCatalogue(w_->info.LocalCachePath, items);
    LoadCatalogue();
    Key(Qt::Key_A);
    const QString largest = FormatSize(std::numeric_limits<qint64>::max());
    QCOMPARE(Summary(), "Items: 3 / 3 | Size: " + largest + " / " + largest);
}

void TestBrowserPage::keysAndSummary() {
    GroupedListView* items = List("ListView1");
    const QString none = "Items: 0 / 5 | Size: 0Byte / " + FormatSize(kAllBytes);
    QCOMPARE(Summary(), none);
    Key(Qt::Key_A); // Skylane Wave 4 has no language group and is not shown
    QCOMPARE(Summary(),
             "Items: 4 / 5 | Size: " + FormatSize(kAllBytes - 100) + " / " + FormatSize(kAllBytes));
    Key(Qt::Key_Escape, Qt::NoModifier);
    QCOMPARE(Summary(), none);

    Child<QAction>("GroupingbyLanguage1")->trigger();
    ClickRow(items, 2); // a click selects and updates the summary
    QCOMPARE(items->SelectedRows(), QList<int>{2});
    QCOMPARE(Summary(), "Items: 1 / 5 | Size: " + FormatSize(4096) + " / " + FormatSize(kAllBytes));
    Key(Qt::Key_I);
    QCOMPARE(items->SelectedRows(), (QList<int>{0, 1, 3, 4}));
    QCOMPARE(Summary(), "Items: 4 / 5 | Size: " + FormatSize(kAllBytes - 4096) + " / " +
                            FormatSize(kAllBytes));
    Key(Qt::Key_I);
    QCOMPARE(items->SelectedRows(), QList<int>{2});
    Key(Qt::Key_A);
    QCOMPARE(Summary(),
             "Items: 5 / 5 | Size: " + FormatSize(kAllBytes) + " / " + FormatSize(kAllBytes));
    Child<QLineEdit>("Edit1")->setText(kDraftly.toLower()); // a refill starts unselected
    QCOMPARE(Summary(), "Items: 0 / 1 | Size: 0Byte / " + FormatSize(4096));
}

void TestBrowserPage::clipboard() {
    GroupedListView* items = List("ListView1");
    QClipboard* clipboard = QGuiApplication::clipboard();
    Child<QAction>("GroupingbyLanguage1")->trigger();
    items->SetRowSelected(0, true);
    items->SetRowSelected(2, true); // no link
    Key(Qt::Key_D);
    const QString link = "ed2k://|file|quillo_x86.iso|1024|" + QString(32, '1') + "|/\r\n";
    QCOMPARE(clipboard->text(), link);
    clipboard->clear();
    Child<QPushButton>("Button1")->click();
    QCOMPARE(clipboard->text(), link);

    Key(Qt::Key_C); // details, not links
    const QString date = FormatOleDateTime(kPosted);
    QCOMPARE(clipboard->text(), "Product Type: Applications\r\nProduct Name: " + kQuillo +
                                    "\r\nName: " + kQuilloX86 +
                                    "\r\n"
                                    "File Name: quillo_x86.iso\r\nFile Size: " +
                                    FormatGroupedInteger(1024) +
                                    "\r\n"
                                    "SHA1: " +
                                    QString(40, 'B') +
                                    "\r\nISO/CRC: 11111111\r\n"
                                    "Date Posted (UTC): " +
                                    date +
                                    "\r\n\r\n"
                                    "Product Type: Applications\r\nProduct Name: " +
                                    kDraftly + "\r\nName: " + kDraftlyItem +
                                    "\r\n"
                                    "File Name: draftly.iso\r\nFile Size: " +
                                    FormatGroupedInteger(4096) +
                                    "\r\n"
                                    "SHA1: " +
                                    QString(40, 'D') +
                                    "\r\nISO/CRC: 33333333\r\n"
                                    "Date Posted (UTC): " +
                                    date + "\r\n\r\n");

    items->SetRowSelected(0, false);
    Key(Qt::Key_D); // only rows without link: the clipboard is emptied
    QCOMPARE(clipboard->text(), QString());

    Child<QLineEdit>("Edit1")->setText("nothing like this");
    items->SelectAllRows();
    Child<QPushButton>("Button2")->click();
    QVERIFY(clipboard->text().contains("\r\nName: No results\r\nFile Name: \r\n"));
    QCOMPARE(clipboard->text().count("\r\n\r\n"), 1);
}

// The Download button tells in the status line how many links it copied; the
// note stays until the status itself changes, which then shows as before.
void TestBrowserPage::downloadSaysWhatItCopied() {
    GroupedListView* items = List("ListView1");
    auto* line = Child<QLabel>("Panel12");
    const QString status = line->text();
    items->SetRowSelected(0, true);
    items->SetRowSelected(1, true);
    items->SetRowSelected(2, true); // no link
    Child<QPushButton>("Button1")->click();
    QCOMPARE(line->text(), QString("Links copied to the clipboard: 2"));
    page->UpdateStatusLine(); // said again, but nothing changed
    QCOMPARE(line->text(), QString("Links copied to the clipboard: 2"));
    w_->updateCheck = true;
    page->UpdateStatusLine();
    QCOMPARE(line->text(), status + " [Checking for updates]");
    w_->updateCheck = false;
    page->UpdateStatusLine();
    QCOMPARE(line->text(), status);

    // In the interface language, from the shortcut too; a new language
    // brings the status back in it.
    w_->mui.LoadLanguage(MUI::TraditionalChinese);
    page->ApplyLanguage();
    items->SetRowSelected(1, false);
    Key(Qt::Key_D);
    QCOMPARE(line->text(), QString::fromUtf8("已複製到剪貼簿的連結：1"));
    w_->mui.LoadLanguage(MUI::English);
    page->ApplyLanguage();
    QCOMPARE(line->text(), status);
}

void TestBrowserPage::infoTip() {
    QCOMPARE(List("ListView1")->TipOfRow(3), "Product Type: Operating Systems\nProduct Name: " +
                                                 kSkylane + "\nName: " + kSkylaneWave6 +
                                                 "\n"
                                                 "File Name: sky_w6.iso\nFile Size: " +
                                                 FormatGroupedInteger(4294967296ll) +
                                                 "\n"
                                                 "SHA1: " +
                                                 QString(40, 'E') +
                                                 "\nISO/CRC: 44444444\n"
                                                 "Date Posted (UTC): " +
                                                 FormatOleDateTime(kPosted));
}

void TestBrowserPage::damagedCacheKeepsCatalogue() {
    auto* tree = Child<QTreeWidget>("TreeView1");
    tree->setCurrentItem(Node("Applications"));
    const QString path = w_->info.LocalCachePath;
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    const QByteArray good = file.readAll();
    file.resize(good.size() - 9); // the stream ends early
    file.close();
    QVERIFY_THROWS_EXCEPTION(CacheDamaged, LoadCatalogue());

    // Sound compression around a payload whose item count cannot fit.
    CatalogueCacheHeader header;
    header.DatabaseVersion.Set(1, 0, 0, 12);
    Items items;
    items.Add(ItemDetails{});
    QByteArray payload =
        BuildCachePayload(header, ProductTypes(), ProductNames(), items, LocalNames());
    payload[24 + 4 + 4 + 4 + 4] = char(0x7F); // the item count's low byte
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(CompressedPayload(payload));
    file.close();
    QVERIFY_THROWS_EXCEPTION(CacheDamaged, LoadCatalogue());

    QCOMPARE(w_->items.Count(), 5u);
    QCOMPARE(tree->topLevelItemCount(), 4);
    QCOMPARE(tree->currentItem(), Node("Applications"));
    QCOMPARE(page->CurrentTypeID, 1u);
    QCOMPARE(List("ListView1")->Model()->RowCount(), 4);
    QCOMPARE(List("ListView1")->TipOfRow(0).count('\n'), 7);
}

void TestBrowserPage::otherFormatOrMissingFileIsIgnored() {
    const QString path = w_->info.LocalCachePath;
    Child<QTreeWidget>("TreeView1")->setCurrentItem(Node("Applications"));
    QVERIFY(QFile::remove(path));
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
    LoadCatalogue();

    QCOMPARE(w_->items.Count(), 5u);
    QCOMPARE(w_->info.DatabaseUpdate, kUpdated);
    QCOMPARE(page->CurrentTypeID, 1u);
    QCOMPARE(Captions(List("ListView1")).size(), 4);

    // A later sound cache is loaded again and resets the choice.
    WriteCatalogue(path);
    LoadCatalogue();
    QCOMPARE(page->CurrentTypeID, 0u);
    QCOMPARE(Captions(List("ListView1")), kAllItems);
    QCOMPARE(w_->productTypes.Head()->record->TreeNode, Node("All"));
}

void TestBrowserPage::languageSwitch() {
    GroupedListView* items = List("ListView1");
    const QString placeholder = "No results";
    w_->mui.LoadLanguage(MUI::SimplifiedChinese);
    page->ApplyLanguage();
    const MUI& mui = w_->mui;
    QCOMPARE(items->Model()->headerData(0, Qt::Horizontal).toString(), mui[text::Name]);
    QCOMPARE(items->Model()->headerData(5, Qt::Horizontal).toString(), mui[text::DatePosted]);
    QCOMPARE(items->Model()->GroupAt(2).header, QString("Multilingual | Language Pack"));
    QCOMPARE(List("ListView3")->Model()->GroupAt(0).header, mui[text::ProductType]);
    QCOMPARE(List("ListView5")->Model()->GroupAt(0).header, mui[text::Language]);
    QCOMPARE(Node(mui[text::All])->text(0), mui[text::All]);
    QCOMPARE(List("ListView3")->Model()->Text(0, 0), mui[text::All]);
    QCOMPARE(Child<QToolButton>("ToolButton9")->toolTip(), mui[text::ShowAdvanced]);
    QCOMPARE(Child<QPushButton>("Button2")->text(), mui[text::CopyDetails]);
    QCOMPARE(Child<QAction>("GroupingbyLanguage1")->text(), mui[text::GroupingByLanguage]);
    QVERIFY(Summary().startsWith(mui[text::ItemsColon] + " 0 / 5 | " + mui[text::SizeColon]));
    QVERIFY(Child<QLabel>("Panel12")->text().startsWith(mui[text::Database] + " - " +
                                                        mui[text::Version]));
    w_->mui.LoadLanguage(MUI::English);
}

// Every column of the item list can be read whole, header and cells, in each
// language and with the list empty.
void TestBrowserPage::columnsShowWholeTexts() {
    const GroupedListView& items = *List("ListView1");
    for (const qint32 language : {MUI::English, MUI::SimplifiedChinese, MUI::TraditionalChinese}) {
        w_->mui.LoadLanguage(language);
        page->ApplyLanguage();
        QVERIFY2(ColumnsCutShort(items).isEmpty(), qPrintable(ColumnsCutShort(items)));
    }
    w_->mui.LoadLanguage(MUI::English);
    page->ApplyLanguage();
    QTest::keyClicks(Child<QLineEdit>("Edit1"), "no such item anywhere");
    QTRY_COMPARE(items.Model()->RowCount(), 1); // the placeholder
    QVERIFY2(ColumnsCutShort(items).isEmpty(), qPrintable(ColumnsCutShort(items)));

    // The tree is as wide as its widest shown name, scrolling sideways in a
    // narrow pane.
    auto* tree = Child<QTreeWidget>("TreeView1");
    Node("Applications")->setExpanded(true);
    const QTreeWidgetItem* name = Node("Applications/" + kQuillo);
    const int needs = tree->indentation() * 2 + tree->iconSize().width() +
                      tree->fontMetrics().horizontalAdvance(name->text(0));
    QTRY_VERIFY2(tree->columnWidth(0) >= needs,
                 qPrintable(QStringLiteral("%1 < %2").arg(tree->columnWidth(0)).arg(needs)));
    QCOMPARE(tree->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
}

void TestBrowserPage::statusLineFollowsWorkers() {
    auto* line = Child<QLabel>("Panel12");
    const QString base =
        "Database - Version 1.0.0.12 | Update " + FormatOleDateTime(kUpdated) + " | Items 5";
    page->UpdateStatusLine();
    QCOMPARE(line->text(), base);
    w_->download = true;
    w_->downloadStep = 3;
    page->UpdateStatusLine();
    w_->download = false;
    QCOMPARE(line->text(), base + " [Update progress 3/5]");

    // The download's note, in whatever language the window is switched to,
    // with its reason as the tooltip, while the download runs.
    w_->download = true;
    w_->downloadNote = {Notice::PublishedFileNotUsed, "Nothing came for 2 seconds"};
    page->UpdateStatusLine();
    QVERIFY2(line->text().endsWith("reading the catalogue from the server instead"),
             qPrintable(line->text()));
    QCOMPARE(line->toolTip(), QString("Nothing came for 2 seconds"));
    w_->info.LanguageID = MUI::SimplifiedChinese;
    page->UpdateStatusLine();
    QVERIFY2(
        line->text().endsWith(NoticeText(Notice::PublishedFileNotUsed, MUI::SimplifiedChinese)),
        qPrintable(line->text()));
    w_->info.LanguageID = MUI::English;
    w_->download = false;
    page->UpdateStatusLine();
    QCOMPARE(line->text(), base);
    QCOMPARE(line->toolTip(), QString());
    w_->downloadNote = {};
    page->SetStatusPicture(2);
    QCOMPARE(page->StatusPicture(), 2);
}

// A click on a header sorts each language's items by that column, another
// click reverses; the order holds through a refill.
void TestBrowserPage::headerClicksSortTheItems() {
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

QTEST_MAIN(TestBrowserPage)
#include "test_browser_page.moc"

// On a large catalogue a keystroke filters on other threads: the keys are
// taken at once, only the last key's result is shown, and a reload or the
// page's end while a filter runs waits for it.
void TestBrowserPage::keystrokesOnALargeCatalogue() {
    const auto write = [](quint32 count) {
        Items items;
        for (quint32 id = 1; id <= count; ++id)
            items.Add(Item(id,
                           (id % 1000 ? QString("Filler") : kQuillo) + ' ' + QString::number(id),
                           "f.iso", "1", QString(32, '1'), 1, 11, 1033));
        WriteOneProductCatalogue(w_->info.LocalCachePath, items);
    };
    write(70000);
    LoadCatalogue();
    GroupedListView* list = List("ListView1");
    QCOMPARE(list->Model()->RowCount(), 70000);
    int shown = 0;
    connect(list->Model(), &QAbstractItemModel::modelReset, this, [&] { ++shown; });

    auto* edit = Child<QLineEdit>("Edit1");
    const QString typed = kQuillo.left(3).toLower();
    QTest::keyClicks(edit, typed);
    QCOMPARE(edit->text(), typed); // typing never waited for a filter
    QTRY_COMPARE(list->Model()->RowCount(), 70);
    QCOMPARE(shown, 1);
    QVERIFY(list->Model()->Text(0, 0).startsWith(kQuillo));

    // A reload while a filter runs: the page lets go of the old catalogue
    // only once the filter is done, and shows the new one filtered.
    write(80000);
    edit->setText("filler");
    LoadCatalogue();
    QCOMPARE(list->Model()->RowCount(), 80000 - 80);
    QCoreApplication::processEvents();
    QCOMPARE(list->Model()->RowCount(), 80000 - 80);

    edit->setText(kQuillo.toLower());
    page.reset(); // with a filter running
}
