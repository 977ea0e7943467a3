#pragma once

#include "browser/item_table.h"
#include "browser/item_texts.h"
#include "catalogue/catalogue_loader.h"
#include "language/mui.h"

#include <QWidget>
#include <atomic>
#include <memory>
#include <vector>

class QAction;
class QEvent;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QLabel;

// The first page of the window ("Search | Download"): category navigation,
// the item list with its filters, the summary and status lines. Its child
// widgets carry the object names the window's tests look for (TreeView1,
// ListView1, ListView3, ListView4, ListView5, Edit1, ToolButton2, ToolButton9,
// ToolButton11, Panel12, Panel13, Button1, Button2, GridPanel1, Panel4, ...;
// the menu PopupMenu3 with Allitems1, Canbedownloaded1, Cannotbedownloaded1,
// GroupingbyLanguage1).
// What the page reads, owned by the window and handed in: the catalogue it
// browses, the interface texts, Info (versions, dates) and the busy flags its
// status line shows.
struct BrowserPageContext {
    Info& info;
    const MUI& mui;
    BrowsedCatalogue catalogue;
    const std::atomic<bool>& updateCheckActive;
    const std::atomic<bool>& downloadActive;
    const int& downloadStep;
    const StatusNote& downloadNote; // shown beside the download's progress
};

class BrowserPage : public QWidget {
    Q_OBJECT
public:
    explicit BrowserPage(const BrowserPageContext& context, QWidget* parent = nullptr);
    ~BrowserPage() override;

    // How the page follows a load of the catalogue (LoadCatalogueCache): it
    // lets go of the shown catalogue before the lists are emptied and lets the
    // window handle its events.
    CatalogueLoadHooks LoadHooks();
    // After a load: the tree, the category lists and the item list are built
    // from the loaded catalogue, and the tree's root chosen.
    void RebuildFromCatalogue();
    // A new catalogue is on its way (downloaded, or about to be checked):
    // background work on the shown one stops, freeing what it holds.
    void NewCatalogueComing();
    // After a load that failed: when the page had already let go of its
    // catalogue, it shows the empty lists; otherwise nothing changes.
    void CatalogueLoadFailed();

    // Rewrites the status line (Panel12) and the summary line (Panel13). A
    // note the page put there stays until the status has changed.
    void UpdateStatusLine();
    void UpdateSelectionSummary();

    // Re-captions the page's texts from the interface texts (hints, headers, group
    // headers of the three small lists, "All" rows, menu items).
    void ApplyLanguage();

    // The status icon ToolButton11: 0 normal, 1 blink phase, 2 warning.
    void SetStatusPicture(int picture);
    int StatusPicture() const;

    // Rebuilds the rows of the item list (ListView1) from the loaded catalogue
    // and the three filters: category, download state and keyword. Done when
    // this returns; a keyword filter still running in the background is
    // dropped.
    void RefillItemList();

    quint32 CurrentTypeID = 0;
    quint32 CurrentNameID = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The page's parts, each returning its panel; BuildWidgets lays them out.
    void BuildWidgets();
    QWidget* BuildKeywordLine();
    QWidget* BuildTree();
    QWidget* BuildCategoryLists();
    QWidget* BuildItemList();
    QWidget* BuildStatusLine();
    void BuildMenu();
    void ConnectHandlers();

    // Category navigation.
    void TreeView1Change(QTreeWidgetItem* node);
    void TreeView1Expanded(QTreeWidgetItem* node);
    void ListView3Click();
    void ListView4Click();
    void FillProductNameList();
    void ToolButton9Click();

    // Item list.
    void Edit1Change();
    ItemFilter CurrentFilter() const;
    void ShowFilteredItems(const std::vector<int>& passed);
    // Keystrokes on a large catalogue filter on other threads; the newest
    // result is shown, and a run that a newer keystroke overtook gives up.
    void StartBackgroundRefill();
    void BackgroundRefillDone(quint64 run, const std::vector<int>& passed);
    void StopBackgroundRefills();
    void ToolButton2Click();
    void Allitems1Click();
    void GroupingbyLanguage1Click();
    void Button1Click();
    void Button2Click();
    bool ListView1KeyPress(int key, Qt::KeyboardModifiers modifiers);
    QStringList ItemRowTexts(int row) const;

    // Shows what a command did in the status line, until the status changes.
    void ShowStatusNote(const QString& note);

    // Captions that depend on state as well as on the language.
    void UpdateToolButton2();
    void UpdateToolButton9();

    // Empties the tree, the lists and the item index.
    void DropCatalogueViews();

    BrowserPageContext ctx_;
    bool catalogueDropped_ = false;
    struct Private;
    std::unique_ptr<Private> d;
};
