/*
 * Writes small catalogue cache files, loads them into a browser page, and gives the tests helpers
 * to read and drive that page. Before each test, init writes the default cache, builds a page on
 * the lists and flags of the world behind w_, and loads the cache; cleanup destroys the page. The
 * world lives on from test to test: init renews its language, paths and catalogue but not its
 * worker flags, step or note, so a test that changes those has to put them back.
 */
#pragma once

// What the browser page tests share: a page on the offscreen platform, fed
// from real catalogue cache files the way the window feeds it.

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

namespace browserpagetest {

// Whole days since 30 December 1899 plus the time as a fraction of a day. 9 July 2010, 15:57 gives
// 40368 days and 957 / 1440, about 40368.6646.
inline double Ole(int y, int m, int d, int h, int min) {
    return double(QDate(1899, 12, 30).daysTo(QDate(y, m, d))) + (h * 60 + min) / 1440.0;
}

const double kUpdated = Ole(2010, 7, 9, 15, 57);
const double kPosted = Ole(2009, 10, 22, 8, 5);

// Three lines of the invented catalogue and their items: two of Quillo, one of
// Draftly, two of Skylane.
const QString kQuillo = invented::kQuillo;
const QString kDraftly = invented::kDraftly;
const QString kSkylane = invented::kSkylane;
// Constants of one translation unit are initialised from top to bottom, so the item names must
// stay below the product names they are built from.
const QString kQuilloX86 = invented::Name(kQuillo, invented::kHarvest32, "(x86)");
const QString kQuilloX64 = invented::Name(kQuillo, invented::kHarvest32, "(x64)");
const QString kDraftlyItem = invented::Name(kDraftly, invented::kHarvest32);
const QString kSkylaneWave6 = invented::Name(kSkylane, invented::kWave6);
const QString kSkylaneWave4 = invented::Name(kSkylane, invented::kWave4);

inline ItemDetails Item(quint32 id, const QString& name, const char* file, const char* size,
                        const QString& fileId, quint32 type, quint32 productName, quint32 lcid) {
    ItemDetails i = CatalogueItem(id, name, file, size, fileId);
    // The id picks the repeated character, so a test can tell whose hash it sees: item 4 gets
    // forty times 'E' here and "44444444" below.
    i.SHA1 = QString(40, QChar('A' + id));
    i.ISOCRC = QString(8, QChar('0' + id));
    i.DatePosted = kPosted;
    i.ProductTypeID = type;
    i.ProductNameID = productName;
    i.LCID = lcid;
    // The texts follow from the ids, with a fallback: a type other than 2 reads "Applications",
    // and a product name other than 11 or 12 reads as Skylane.
    i.ProductType = type == 2 ? "Operating Systems" : "Applications";
    i.ProductName = productName == 11 ? kQuillo : productName == 12 ? kDraftly : kSkylane;
    return i;
}

// Three types, one without names; a name of an unknown type and one of type 0;
// an item whose name belongs to another type; an item of a language without
// group; an item without hash.
inline void WriteCatalogue(const QString& path, quint32 versionPart4 = 12) {
    CatalogueCacheHeader header;
    // A caller that passes another last part gets the same catalogue under a different database
    // version, which the loader tests use.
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
    // The size is 2^32, one more than 32 bits can hold, so a sum or text cut to 32 bits would
    // show. Language 0 puts the item in the multilingual group.
    items.Add(Item(4, kSkylaneWave6, "sky_w6.iso", "4294967296", QString(32, '4'), 2, 21, 0));
    // Type 1 with product name 21, which is listed under type 2. Language 9999 is not among the
    // languages below, so grouping by language leaves this row out of view.
    items.Add(Item(5, kSkylaneWave4, "sky_w4.iso", "100", QString(32, '5'), 1, 21, 9999));
    LocalNames languages;
    // The order here is the order of the language groups: Chinese becomes group 0 and English
    // group 1.
    languages.Add({"Chinese (Simplified)", 2052});
    languages.Add({"English", 1033});
    WriteCatalogueCache(path, header, types, names, items, languages);
}

// One type, one name of it and the given items, no languages.
inline void WriteOneProductCatalogue(const QString& path, const Items& items) {
    // Items meant to belong to this catalogue need type 1 and product name 11. With no languages
    // written, an item needs language 0 to have a group.
    CatalogueCacheHeader header;
    header.DatabaseVersion.Set(1, 0, 0, 12);
    ProductTypes types;
    types.Add({1, "Applications", nullptr});
    ProductNames names;
    names.Add({11, 1, kQuillo, nullptr});
    WriteCatalogueCache(path, header, types, names, items, LocalNames());
}

// Reads the model's rows rather than the view, so rows whose language has no group are included.
inline QStringList Captions(const GroupedListView* list) {
    QStringList captions;
    for (int r = 0; r < list->Model()->RowCount(); ++r)
        captions.append(list->Model()->Text(r, 0));
    return captions;
}

// In the default catalogue an item with a hash has image 2 and one without has image 1; the
// placeholder row has image 0.
inline QList<int> Images(const GroupedListView* list) {
    QList<int> images;
    for (int r = 0; r < list->Model()->RowCount(); ++r)
        images.append(list->Model()->Image(r));
    return images;
}

// Takes direct children and leaves out deeper levels, so the invisible root yields the types
// without their names.
inline QStringList Texts(const QTreeWidgetItem* parent) {
    QStringList texts;
    for (int i = 0; i < parent->childCount(); ++i)
        texts.append(parent->child(i)->text(0));
    return texts;
}

// Must keep the order in which WriteCatalogue adds the items, since it is compared with the model
// row by row.
const QStringList kAllItems = {kQuilloX86, kQuilloX64, kDraftlyItem, kSkylaneWave6, kSkylaneWave4};
// Comes to 4294974564. The ll suffix and the qint64 keep the sum in 64 bits; a new or changed item
// size has to be carried over here.
const qint64 kAllBytes = 1024 + 2048 + 4096 + 4294967296ll + 100;

} // namespace browserpagetest

using namespace browserpagetest;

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
    // The loader fills this world's own lists through the returned bundle, and the page is built
    // on the same lists, so both work on one catalogue.
    BrowsedCatalogue Browsed() { return {productTypes, productNames, items, localNames}; }
};

// Null until initTestCase has run.
inline PageWorld* w_ = nullptr;

class BrowserPageTest : public QObject {
    Q_OBJECT
protected slots:
    void initTestCase();
    void init();
    void cleanup();

protected:
    // Searches below the page, so it must not be used once page has been reset.
    template <typename T> T* Child(const char* name) { return NamedChild<T>(page.get(), name); }
    GroupedListView* List(const char* name) { return Child<GroupedListView>(name); }
    QTreeWidgetItem* Node(const QString& path);
    void ClickRow(GroupedListView* list, int row);
    // Keys go to the item list with Ctrl held by default; a plain key such as Escape needs
    // Qt::NoModifier.
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
        QTest::keyClick(List("ListView1"), Qt::Key(key), modifiers);
    }
    QString Summary() { return Child<QLabel>("Panel13")->text(); }
    // What the window does: load the cache, then rebuild the page from it.
    void LoadCatalogue() {
        // A result other than Loaded leaves the page without a rebuild. On a cache error the page
        // is told first, then the exception goes on to the test, which can expect it.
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

// Follows the path one level per part, comparing the whole text in the language currently shown.
// "Applications/Draftly" would look for a type and then a name below it; a text that itself
// contains a slash cannot be found.
inline QTreeWidgetItem* BrowserPageTest::Node(const QString& path) {
    auto* tree = Child<QTreeWidget>("TreeView1");
    QTreeWidgetItem* node = tree->invisibleRootItem();
    for (const QString& part : path.split('/')) {
        QTreeWidgetItem* next = nullptr;
        for (int i = 0; i < node->childCount() && !next; ++i)
            if (node->child(i)->text(0) == part)
                next = node->child(i);
        // Ends the whole test program, so callers can use the result without a null check.
        if (!next)
            qFatal("no tree node %s", qPrintable(path));
        node = next;
    }
    return node;
}

// The row is a model row, not a position on screen. A failed check returns from this helper alone:
// the test is marked failed, but its caller runs on.
inline void BrowserPageTest::ClickRow(GroupedListView* list, int row) {
    const QModelIndex at = list->Model()->IndexOfRow(row);
    QVERIFY(at.isValid());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(at).center());
}

inline void BrowserPageTest::initTestCase() {
    w_ = new PageWorld;
}

// QtTest calls this before each test function. The language is set back because a test may have
// left another one loaded, and the cache is written after SetUp because its path is read from
// info.
inline void BrowserPageTest::init() {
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
    // The model testers are attached by now, so the first fill is checked too. They are children
    // of the page and go with it.
    LoadCatalogue();
}

// The product names outlive the page, so the page's destruction has to clear the node pointers in
// their records; the page is therefore reset before the list is walked.
inline void BrowserPageTest::cleanup() {
    page.reset();
    // No record may point at the tree of a page that is gone.
    for (auto* n = w_->productNames.Head(); n; n = n->next.get())
        QCOMPARE(n->record->TreeNode, nullptr);
}
