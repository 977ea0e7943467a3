/*
 * Keeps the two ways of choosing a category, the tree and the pair of type and name lists, working
 * on one shared choice, CurrentTypeID and CurrentNameID, where 0 stands for "All". Each handler
 * turns the clicked node or row into IDs, compares them with the current ones and refills the item
 * list only on a difference. ToolButton9Click swaps the two views and carries the choice over to
 * the one it shows.
 */
#include "browser/widgets/browser_page.h"
#include "browser/widgets/browser_page_private.h"
#include "language/text_numbers.h"

#include <QSplitter>
#include <QStandardItemModel>
#include <QToolButton>
#include <QTreeWidget>

namespace {

constexpr int kMarker = 0; // current-choice image of the category lists

// Collapses every node below `parent` that has children, except `keep`.
void CollapseAllBut(QTreeWidgetItem* parent, const QTreeWidgetItem* keep) {
    for (int i = 0; i < parent->childCount(); ++i) {
        QTreeWidgetItem* node = parent->child(i);
        if (node->childCount() == 0)
            continue;
        if (node != keep)
            node->setExpanded(false);
        CollapseAllBut(node, keep);
    }
}

// Returns a pointer into the list's own record, or null when nothing matches. The decltype gives
// that null the same type as the other return, as auto needs; its operand is not evaluated, so an
// empty list is no problem.
template <typename List, typename Match> auto* FirstRecord(List& list, Match match) {
    for (auto* n = list.Head(); n; n = n->next.get())
        if (match(*n->record))
            return n->record.get();
    return decltype(list.Head()->record.get())(nullptr);
}

// Column 1 holds the ID as decimal text. Text that is no number reads as 0, the same as the "All"
// row.
quint32 RowId(const QStandardItemModel* rows, int row) {
    return rows->index(row, 1).data().toUInt();
}

void SetMarker(QStandardItemModel* rows, int row, bool on) {
    rows->setData(rows->index(row, 0), on ? kMarker : -1, kCategoryImageRole);
}

// Marks the row whose ID is `id` and no other.
void MarkRowWithId(QStandardItemModel* rows, quint32 id) {
    for (int row = 0; row < rows->rowCount(); ++row)
        SetMarker(rows, row, RowId(rows, row) == id);
}

} // namespace

// The root and the types have no parent node, so a parent means a product name. A name placed
// under the root for want of a known type still yields its own ProductTypeID, not 0.
void BrowserPage::TreeView1Change(QTreeWidgetItem* node) {
    if (!node)
        return;
    quint32 type = 0;
    quint32 name = 0;
    if (node->parent()) {
        if (const auto* record = FirstRecord(ctx_.catalogue.productNames, [node](const auto& r) {
                return r.TreeNode == node;
            })) {
            type = record->ProductTypeID;
            name = record->ID;
        }
    } else {
        d->TreeView1->collapseAll();
        if (const auto* record = FirstRecord(ctx_.catalogue.productTypes,
                                             [node](const auto& r) { return r.TreeNode == node; }))
            type = record->ID;
    }
    // RebuildFromCatalogue sets both IDs to 0xFFFFFFFF first, so choosing the root after a load
    // differs from them and fills the list.
    if (type != CurrentTypeID || name != CurrentNameID) {
        CurrentTypeID = type;
        CurrentNameID = name;
        RefillItemList();
    }
}

void BrowserPage::TreeView1Expanded(QTreeWidgetItem* node) {
    // Starting at the invisible root makes the top-level nodes children too, so they are collapsed
    // like the rest.
    CollapseAllBut(d->TreeView1->invisibleRootItem(), node);
}

// Marks the selected row of a category list and returns its ID; false when no
// row is selected.
static bool MarkSelectedRow(const GroupedListView* list, QStandardItemModel* rows, quint32* id) {
    const QBitArray selected = list->SelectionMask();
    if (selected.count(true) == 0)
        return false;
    for (int row = 0; row < rows->rowCount(); ++row) {
        const bool on = selected.testBit(row);
        SetMarker(rows, row, on);
        if (on)
            *id = RowId(rows, row);
    }
    return true;
}

void BrowserPage::ListView3Click() {
    quint32 type = 0;
    if (!MarkSelectedRow(d->ListView3, d->typeRows, &type))
        return;
    // Clicking the current type again still counts while a name is chosen: from type 5, name 12,
    // it leads to type 5, name 0.
    if (type != CurrentTypeID || CurrentNameID != 0) {
        CurrentTypeID = type;
        CurrentNameID = 0;
        FillProductNameList();
        RefillItemList();
    }
}

void BrowserPage::ListView4Click() {
    quint32 name = 0;
    if (!MarkSelectedRow(d->ListView4, d->nameRows, &name))
        return;
    if (name != CurrentNameID) {
        CurrentNameID = name;
        RefillItemList();
    }
}

void BrowserPage::FillProductNameList() {
    d->ListView4->setUpdatesEnabled(false);
    QList<QStringList> rows{{ctx_.mui[text::All], QStringLiteral("0")}};
    ctx_.catalogue.productNames.ForEach([&](const ProductNameDetails& record) {
        // Type 0 lists the names of all types.
        if (CurrentTypeID == 0 || record.ProductTypeID == CurrentTypeID)
            rows.append({record.ProductName, QString::number(record.ID)});
    });
    Private::SetCategoryRows(d->nameRows, rows);
    SetMarker(d->nameRows, 0, true);
    d->ListView4->setUpdatesEnabled(true);
}

void BrowserPage::ToolButton9Click() {
    if (d->GridPanel1->isVisibleTo(this)) {
        d->Panel4->show();
        d->GridPanel1->hide();
        d->ToolButton9->setIcon(d->toolImages.value(0));
        UpdateToolButton9();
        QTreeWidgetItem* node = nullptr;
        if (CurrentNameID != 0) {
            const quint32 id = CurrentNameID;
            if (const auto* record = FirstRecord(ctx_.catalogue.productNames,
                                                 [id](const auto& r) { return r.ID == id; }))
                node = record->TreeNode;
        } else {
            const quint32 id = CurrentTypeID;
            if (const auto* record = FirstRecord(ctx_.catalogue.productTypes,
                                                 [id](const auto& r) { return r.ID == id; }))
                node = record->TreeNode;
        }
        // A name picked under "All" has type 0 here, while its node stands for the name's own
        // type, so TreeView1Change sees a new choice for it and refills.
        if (node)
            d->TreeView1->setCurrentItem(node);
        return;
    }
    d->Panel4->hide();
    d->GridPanel1->show();
    d->ToolButton9->setIcon(d->toolImages.value(3));
    UpdateToolButton9();
    MarkRowWithId(d->typeRows, CurrentTypeID);
    FillProductNameList();
    // Must follow FillProductNameList, which rebuilds the rows and marks "All".
    MarkRowWithId(d->nameRows, CurrentNameID);
}
