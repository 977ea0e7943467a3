#include "browser/widgets/browser_icons.h"
#include "browser/widgets/browser_page.h"
#include "browser/widgets/browser_page_private.h"
#include "catalogue/cache_reader.h"
#include "language/text_numbers.h"
#include "shell/app_state.h"
#include "shell/starters.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSignalBlocker>
#include <QTreeWidget>

namespace {

// Images of the tree and the category lists.
enum CategoryImage : int { ImageTypeNode = 1, ImageNameNode = 2, ImageRoot = 3 };

QTreeWidgetItem* NewNode(const QString& text, const QIcon& icon, bool topLevel) {
    auto* node = new QTreeWidgetItem(QStringList{text});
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

} // namespace

void BrowserPage::LoadCatalogueCache() {
    QCoreApplication::processEvents();
    Info& info = app::info();

    QByteArray payload;
    try {
        payload =
            ReadCacheFilePayload(info.LocalCachePath, [] { QCoreApplication::processEvents(); });
    } catch (const CacheMissing&) {
        StartUpdateCheck();
        return;
    }
    // A cache written for another catalogue format is not judged by this
    // format's layout: it is ignored, whatever follows its header.
    const CatalogueCacheHeader header = ParseCacheHeader(payload);
    if (header.DatabaseVersion.Text() != info.DatabaseVersion.Text()) {
        StartUpdateCheck();
        return;
    }
    // A damaged file throws here, before anything is changed.
    CheckCachePayload(payload);

    info.DatabaseUpdate = header.DatabaseUpdate;
    info.ApplicationUpdateLink = header.ApplicationUpdateLink;
    info.HelpLink = header.HelpLink;

    const WaitCursor wait;
    const SuspendedDrawing suspended{d->ListView1, d->ListView3, d->ListView5, d->TreeView1};
    // The shown catalogue goes first, so that a reload never holds two.
    d->table.Clear();
    d->ListView1->Model()->Clear();
    d->ListView1->Model()->ClearGroups();
    d->ListView3->Model()->Clear();
    d->ListView5->Model()->Clear();
    {
        const QSignalBlocker quiet(d->TreeView1);
        d->TreeView1->clear();
    }
    d->root = nullptr;
    app::productTypes().Clear();
    app::productNames().Clear();
    app::items().Clear();
    app::localNames().Clear();

    // The table's entries are made while each record is fresh in the cache.
    CatalogueCache cache;
    try {
        cache =
            ParseCachePayload(payload, [this](const ItemDetails& item) { d->table.Append(item); });
    } catch (const CacheError&) {
        // The check and the parse are one walk and accept the same payloads;
        // should they ever differ, the lists are left empty rather than
        // pointing at freed records.
        d->table.Clear();
        UpdateStatusLine();
        RefillItemList();
        throw;
    }
    payload = QByteArray();

    const MUI& mui = app::mui();
    const QList<QIcon>& images = d->categoryImages;
    const QIcon typeIcon = browser_icons::TreeNodeIcon(images, ImageTypeNode);
    const QIcon nameIcon = browser_icons::TreeNodeIcon(images, ImageNameNode);

    // The tree is built detached and inserted in one go.
    QList<QTreeWidgetItem*> topLevel;
    std::vector<GroupedListModel::Row> typeRows{{0, 0, -1}};
    std::vector<QStringList> typeTexts{{mui[text::All], QStringLiteral("0")}};
    d->root = NewNode(mui[text::All], browser_icons::TreeNodeIcon(images, ImageRoot), true);
    topLevel.append(d->root);
    app::productTypes().Add(ProductTypeDetails{0, QStringLiteral("All"), d->root});

    for (auto* n = cache.productTypes.Head(); n; n = n->next.get()) {
        std::unique_ptr<ProductTypeDetails> type = std::move(n->record);
        type->TreeNode = NewNode(type->ProductType, typeIcon, true);
        topLevel.append(type->TreeNode);
        typeRows.push_back({0, 0, -1});
        typeTexts.push_back({type->ProductType, QString::number(type->ID)});
        app::productTypes().Add(std::move(type));
    }
    cache.productTypes.Clear();

    for (auto* n = cache.productNames.Head(); n; n = n->next.get()) {
        std::unique_ptr<ProductNameDetails> name = std::move(n->record);
        const quint32 typeId = name->ProductTypeID;
        const ProductTypeDetails* parent = nullptr;
        for (auto* t = app::productTypes().Head(); t && !parent; t = t->next.get())
            if (t->record->ID == typeId)
                parent = t->record.get();
        // A name whose type is unknown goes under the root, beside the names of
        // type 0: its items are then still reachable from the tree.
        QTreeWidgetItem* under = parent && parent->TreeNode ? parent->TreeNode : d->root;
        name->TreeNode = NewNode(name->ProductName, nameIcon, false);
        under->addChild(name->TreeNode);
        app::productNames().Add(std::move(name));
    }
    cache.productNames.Clear();
    d->TreeView1->addTopLevelItems(topLevel);
    d->ListView3->Model()->SetRows(std::move(typeRows), std::move(typeTexts));

    app::items() = std::move(cache.items);

    std::vector<GroupedListModel::Group> groups;
    std::vector<GroupedListModel::Row> languageRows{{0, 0, -1}};
    std::vector<QStringList> languageTexts{{mui[text::All], QStringLiteral("0")}};
    cache.localNames.ForEach([&](const LocalNameDetails& language) {
        groups.push_back({int(language.LCID), language.LanguageName, true, false});
        languageRows.push_back({0, 0, -1});
        languageTexts.push_back({language.LanguageName, QString::number(language.LCID)});
    });
    app::localNames() = std::move(cache.localNames);
    groups.push_back({0, mui[text::Multilingual], true, false});
    d->ListView1->Model()->SetGroups(std::move(groups));
    d->ListView5->Model()->SetRows(std::move(languageRows), std::move(languageTexts));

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

    StartUpdateCheck();
}
