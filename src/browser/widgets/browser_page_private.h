#pragma once

#include "platform/widgets/status_icon.h"

#include "browser/item_table.h"
#include "browser/widgets/browser_page.h"
#include "browser/widgets/item_list_model.h"
#include "listkit/widgets/grouped_list_view.h"

#include <QIcon>
#include <QList>
#include <QString>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

class QLabel;
class QStandardItemModel;
class QSplitter;
class QToolBar;

// The role of a category list's picture: the marker on the current choice.
inline constexpr int kCategoryImageRole = Qt::UserRole + 1;

// The page's widgets and what the handlers share. Only the page's own source
// files include this.
struct BrowserPage::Private {
    QWidget* Panel10 = nullptr;
    QToolBar* ToolBar4 = nullptr;
    QToolButton* ToolButton9 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QToolBar* ToolBar1 = nullptr;
    QToolButton* ToolButton2 = nullptr;
    QWidget* Panel17 = nullptr;
    QSplitter* Panel6 = nullptr; // Splitter1 is its handle
    QWidget* Panel4 = nullptr;
    QTreeWidget* TreeView1 = nullptr;
    QSplitter* Panel2 = nullptr; // Splitter3 is its handle
    QWidget* GridPanel1 = nullptr;
    GroupedListView* ListView3 = nullptr;
    GroupedListView* ListView4 = nullptr;
    GroupedListView* ListView5 = nullptr;
    // Their rows: a caption and the ID it stands for, as texts.
    QStandardItemModel* typeRows = nullptr;
    QStandardItemModel* nameRows = nullptr;
    QStandardItemModel* languageRows = nullptr;
    static void SetCategoryRows(QStandardItemModel* rows, const QList<QStringList>& entries);
    QWidget* Panel3 = nullptr;
    GroupedListView* ListView1 = nullptr;
    QLabel* Panel13 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QWidget* Panel11 = nullptr;
    QToolBar* ToolBar5 = nullptr;
    StatusIconButton* ToolButton11 = nullptr;
    QLabel* Panel12 = nullptr;

    QMenu* PopupMenu3 = nullptr;
    QAction* Allitems1 = nullptr;
    QAction* Canbedownloaded1 = nullptr;
    QAction* Cannotbedownloaded1 = nullptr;
    QAction* GroupingbyLanguage1 = nullptr;

    QList<QIcon> categoryImages; // tree and ListView3/4/5
    QList<QIcon> itemImages;     // ListView1
    QList<QIcon> toolImages;     // ToolButton9, ToolButton2

    // The tree root "All" while a catalogue is loaded.
    QTreeWidgetItem* root = nullptr;

    ItemTable table;
    ItemListModel* items = nullptr; // ListView1's rows

    // Keyword filters running in the background, oldest first.
    struct FilterRun {
        quint64 id = 0;
        std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
        std::thread thread;
    };
    std::vector<FilterRun> filterRuns;
    quint64 newestFilterRun = 0; // only its result is shown
    // A note in the status line (what the last command did) and the status
    // it stands over: it stays until the status line would say something else.
    QString statusNote;
    QString statusUnderNote;
    // The placeholder was added before any interface language was loaded; the
    // first language applied refills, as the window does once at start.
    bool placeholderWithoutText = false;
};
