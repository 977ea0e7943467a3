#include "browser/item_texts.h"
#include "browser/widgets/browser_icons.h"
#include "browser/widgets/browser_page.h"
#include "browser/widgets/browser_page_private.h"
#include "language/text_numbers.h"
#include "platform/display_format.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QTreeWidget>

namespace {

// Images of the tree and the category lists.
enum CategoryImage : int { ImageTypeNode = 1, ImageNameNode = 2, ImageRoot = 3 };

QTreeWidgetItem* NewNode(const QString& text, const QIcon& icon, bool topLevel) {
    auto* node = new QTreeWidgetItem(QStringList{BidiIsolated(text)});
    node->setIcon(0, icon);
    if (topLevel) { // the root and the product types are drawn in bold
        QFont bold = node->font(0);
        bold.setBold(true);
        node->setFont(0, bold);
    }
    return node;
}

struct WaitCursor {
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
};

// Drawing of the given widgets is off until Resume or the end of the scope.
class SuspendedDrawing {
public:
    SuspendedDrawing(std::initializer_list<QWidget*> widgets) : widgets_(widgets) {
        for (QWidget* w : widgets_)
            w->setUpdatesEnabled(false);
    }
    ~SuspendedDrawing() { Resume(); }
    void Resume() const {
        for (QWidget* w : widgets_)
            w->setUpdatesEnabled(true);
    }

private:
    QList<QWidget*> widgets_;
};

// From this many items on, sorting by name takes long enough to prepare for.
constexpr int kNameOrderAheadFrom = 100000;

} // namespace

CatalogueLoadHooks BrowserPage::LoadHooks() {
    CatalogueLoadHooks hooks;
    hooks.pumpEvents = [] { QCoreApplication::processEvents(); };
    hooks.checking = [this] { NewCatalogueComing(); };
    hooks.replacing = [this] { DropCatalogueViews(); };
    return hooks;
}

void BrowserPage::NewCatalogueComing() {
    d->table.StopPreparing();
}

void BrowserPage::DropCatalogueViews() {
    // The shown catalogue goes first, so that a reload never holds two.
    catalogueDropped_ = true;
    StopBackgroundRefills(); // they read the table
    d->table.Clear();
    d->items->SetRows({});
    d->ListView1->Model()->ClearGroups();
    d->typeRows->clear();
    d->languageRows->clear();
    {
        const QSignalBlocker quiet(d->TreeView1);
        d->TreeView1->clear();
    }
    d->root = nullptr;
}

void BrowserPage::CatalogueLoadFailed() {
    if (!catalogueDropped_)
        return;
    StopBackgroundRefills();
    d->table.Clear();
    UpdateStatusLine();
    RefillItemList();
}

void BrowserPage::RebuildFromCatalogue() {
    const WaitCursor wait;
    const SuspendedDrawing suspended{d->ListView1, d->ListView3, d->ListView5, d->TreeView1};
    if (!catalogueDropped_)
        DropCatalogueViews();
    catalogueDropped_ = false;
    d->table.Build(ctx_.catalogue.items);

    const MUI& mui = ctx_.mui;
    const QList<QIcon>& images = d->categoryImages;
    const QIcon typeIcon = browser_icons::TreeNodeIcon(images, ImageTypeNode);
    const QIcon nameIcon = browser_icons::TreeNodeIcon(images, ImageNameNode);

    // The tree is built detached and inserted in one go. The first product
    // type is the pseudo-type "All": the tree's root.
    QList<QTreeWidgetItem*> topLevel;
    QList<QStringList> typeRows;
    for (auto* n = ctx_.catalogue.productTypes.Head(); n; n = n->next.get()) {
        ProductTypeDetails& type = *n->record;
        const bool root = n == ctx_.catalogue.productTypes.Head();
        type.TreeNode =
            root ? NewNode(mui[text::All], browser_icons::TreeNodeIcon(images, ImageRoot), true)
                 : NewNode(type.ProductType, typeIcon, true);
        if (root)
            d->root = type.TreeNode;
        topLevel.append(type.TreeNode);
        typeRows.append({root ? mui[text::All] : type.ProductType, QString::number(type.ID)});
    }

    for (auto* n = ctx_.catalogue.productNames.Head(); n; n = n->next.get()) {
        ProductNameDetails& name = *n->record;
        const ProductTypeDetails* parent = nullptr;
        for (auto* t = ctx_.catalogue.productTypes.Head(); t && !parent; t = t->next.get())
            if (t->record->ID == name.ProductTypeID)
                parent = t->record.get();
        // A name whose type is unknown goes under the root, beside the names of
        // type 0: its items are then still reachable from the tree.
        QTreeWidgetItem* under = parent && parent->TreeNode ? parent->TreeNode : d->root;
        name.TreeNode = NewNode(name.ProductName, nameIcon, false);
        if (under)
            under->addChild(name.TreeNode);
    }
    d->TreeView1->addTopLevelItems(topLevel);
    Private::SetCategoryRows(d->typeRows, typeRows);

    std::vector<GroupedListModel::Group> groups;
    QList<QStringList> languageRows{{mui[text::All], QStringLiteral("0")}};
    ctx_.catalogue.localNames.ForEach([&](const LocalNameDetails& language) {
        groups.push_back({int(language.LCID), language.LanguageName, true, false});
        languageRows.append({language.LanguageName, QString::number(language.LCID)});
    });
    groups.push_back({0, mui[text::Multilingual], true, false});
    d->ListView1->Model()->SetGroups(std::move(groups));
    Private::SetCategoryRows(d->languageRows, languageRows);

    suspended.Resume();
    UpdateStatusLine();
    if (window()->isVisible() && isVisible())
        d->ListView1->setFocus();
    CurrentTypeID = 0xFFFFFFFF;
    CurrentNameID = 0xFFFFFFFF;
    {
        const QSignalBlocker quiet(d->TreeView1);
        d->TreeView1->setCurrentItem(nullptr);
    }
    d->TreeView1->setCurrentItem(d->root);
    // A first sort of a large list by a name waits for the names' collation
    // order: work it out now, while the user looks at the list.
    if (d->table.Count() >= kNameOrderAheadFrom)
        d->table.PrepareTextRanks({ColName, ColFileName});
}
