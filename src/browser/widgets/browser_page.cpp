/*
 * Builds the browser page, with its keyword line, category tree, category lists, item list and
 * status line, and keeps their captions and pictures current. The constructor makes the widgets,
 * then the menu, then the connections, and sets the start state last, because each step uses
 * pointers that earlier ones stored in the private data. User actions arrive through
 * ConnectHandlers and go on to click handlers, refills or the summary. ApplyLanguage and the
 * Update methods work out their texts from the current state and the MUI table, so they can be run
 * again after a change.
 */
#include "browser/widgets/browser_page.h"

#include "language/text_numbers.h"
#include "platform/size_text.h"

#include "browser/item_texts.h"
#include "browser/widgets/browser_icons.h"
#include "browser/widgets/browser_page_private.h"
#include "platform/widgets/accessible_names.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QStandardItemModel>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Hands the object back with its own type, so that it can be created, named and stored in one
// expression. BuildMenu uses it for actions too.
template <typename W> W* Named(W* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QWidget* Bar(QWidget* parent, const char* name, int height) {
    auto* bar = Named(new QWidget(parent), name);
    bar->setFixedHeight(height);
    return bar;
}

// Made without a parent: the layout that takes the bar in gives it one.
QToolBar* ToolBar(const char* name) {
    auto* bar = Named(new QToolBar, name);
    bar->setIconSize(QSize(16, 16));
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setContentsMargins(0, 0, 0, 0);
    return bar;
}

// A category list and its rows.
GroupedListView* CategoryList(const char* name, const QList<QIcon>& images,
                              QStandardItemModel** rows) {
    auto* list = Named(new GroupedListView, name);
    list->setHeaderHidden(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    *rows = new QStandardItemModel(list);
    // The row model is a child of the list and is deleted with it, so the pointer handed out
    // through `rows` is good only as long as the list lives.
    list->Model()->SetImages(images);
    // Group 0 starts without a header; ApplyLanguage gives it its text.
    list->Model()->AddGroup(0, QString(), false);
    list->Model()->SetSourceRoles(-1, kCategoryImageRole);
    list->Model()->setSourceModel(*rows);
    list->SetGroupView(true);
    list->SetFillColumnMargin(4);
    return list;
}

// What the status line says of the catalogue and the workers now.
QString StatusText(const BrowserPageContext& ctx) {
    // Put together anew on each call, so that UpdateStatusLine can compare two results to learn
    // whether anything shown has changed.
    CatalogueStatus status;
    status.itemCount = ctx.catalogue.items.Count();
    status.versionText = ctx.info.DatabaseVersion.Text();
    status.databaseUpdate = ctx.info.DatabaseUpdate;
    status.updateCheckActive = ctx.updateCheckActive.load();
    status.downloadActive = ctx.downloadActive.load();
    status.downloadStep = ctx.downloadStep;
    if (ctx.downloadNote.notice)
        status.downloadNote = NoticeText(*ctx.downloadNote.notice, ctx.info.LanguageID);
    return StatusLineText(ctx.mui, status);
}

} // namespace

// Replaces all rows: each inner list becomes one row with a cell per text. The model owns the
// items appended to it and deletes them at the next clear(), so pointers to cells must not be kept
// across a call.
void BrowserPage::Private::SetCategoryRows(QStandardItemModel* rows,
                                           const QList<QStringList>& entries) {
    rows->clear();
    for (const QStringList& texts : entries) {
        QList<QStandardItem*> cells;
        for (const QString& text : texts)
            cells.append(new QStandardItem(text));
        rows->appendRow(cells);
    }
}

BrowserPage::BrowserPage(const BrowserPageContext& context, QWidget* parent)
    : QWidget(parent), ctx_(context), d(std::make_unique<Private>()) {
    // Loaded before the widgets are built, since the category lists and the item list are given
    // their pictures while they are being made.
    d->categoryImages = browser_icons::CategoryImages();
    d->itemImages = browser_icons::ItemImages();
    d->toolImages = browser_icons::ToolImages();
    BuildWidgets();
    BuildMenu();
    ConnectHandlers();

    // The start state: standard view, empty keyword, both download states
    // checked, grouping by language on.
    d->Edit1->clear();
    // Picture 0 offers the advanced view, which fits the start with GridPanel1 hidden.
    d->ToolButton9->setIcon(d->toolImages.value(0));
    UpdateToolButton2();
    SetStatusPicture(0);
    // setChecked does not emit triggered, the signal the grouping handler is connected to, so the
    // list's group view has to be switched on separately in the next line.
    d->GroupingbyLanguage1->setChecked(true);
    d->ListView1->SetGroupView(true);
    Allitems1Click();
    ApplyLanguage();
}

BrowserPage::~BrowserPage() {
    // Comes before anything is taken apart: a running ItemTable::Filter needs the table and its
    // items to stay as they are.
    StopBackgroundRefills();
    // The records outlive the page; none may keep pointing at its tree.
    for (auto* n = ctx_.catalogue.productTypes.Head(); n; n = n->next.get())
        n->record->TreeNode = nullptr;
    for (auto* n = ctx_.catalogue.productNames.Head(); n; n = n->next.get())
        n->record->TreeNode = nullptr;
    // The views ask the private data for row texts until they are gone.
    qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
}

// The other Build methods return their topmost widget, and adding it to a layout or splitter here
// makes it a descendant of the page. Widgets created without a parent get their owner this way.
void BrowserPage::BuildWidgets() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(BuildKeywordLine());
    d->Panel17 = Bar(this, "Panel17", 3);
    outer->addWidget(d->Panel17);

    // Tree | (category lists / item list).
    d->Panel6 = Named(new QSplitter(Qt::Horizontal, this), "Panel6");
    d->Panel6->setChildrenCollapsible(false);
    d->Panel6->setOpaqueResize(true);
    d->Panel2 = Named(new QSplitter(Qt::Vertical), "Panel2");
    d->Panel2->setChildrenCollapsible(false);
    d->Panel2->setOpaqueResize(true);
    d->Panel2->addWidget(BuildCategoryLists());
    d->Panel2->addWidget(BuildItemList());
    // Only index 1, the item list, takes up extra height when the window grows; the category lists
    // keep theirs.
    d->Panel2->setStretchFactor(1, 1);
    // A splitter's handle(i) lies before widget i and handle(0) stays hidden, so 1 is the bar
    // between the two panes. It exists only once both panes have been added.
    d->Panel2->handle(1)->setObjectName(QStringLiteral("Splitter3"));
    d->Panel6->addWidget(BuildTree());
    d->Panel6->addWidget(d->Panel2);
    d->Panel6->setStretchFactor(1, 1);
    d->Panel6->handle(1)->setObjectName(QStringLiteral("Splitter1"));
    // The splitter scales these to the width it really has, so they act as shares of one to three,
    // within the tree's minimum width of 200.
    d->Panel6->setSizes({200, 600});
    // The standard view first; hiding a pane also hides its splitter handle.
    d->GridPanel1->hide();
    // The stretch of 1 gives the main area all the spare height; the bars around it have fixed
    // heights.
    outer->addWidget(d->Panel6, 1);
    outer->addWidget(BuildStatusLine());
}

QWidget* BrowserPage::BuildKeywordLine() {
    d->Panel10 = Bar(this, "Panel10", 22);
    auto* top = new QHBoxLayout(d->Panel10);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    d->ToolBar4 = ToolBar("ToolBar4");
    d->ToolButton9 = Named(new QToolButton, "ToolButton9");
    d->ToolButton9->setAutoRaise(true);
    d->ToolBar4->addWidget(d->ToolButton9);
    d->Edit1 = Named(new QLineEdit, "Edit1");
    d->ToolBar1 = ToolBar("ToolBar1");
    d->ToolButton2 = Named(new QToolButton, "ToolButton2");
    d->ToolButton2->setAutoRaise(true);
    d->ToolBar1->addWidget(d->ToolButton2);
    top->addWidget(d->ToolBar4);
    top->addWidget(d->Edit1, 1);
    top->addWidget(d->ToolBar1);
    return d->Panel10;
}

QWidget* BrowserPage::BuildTree() {
    d->Panel4 = Named(new QWidget, "Panel4");
    d->Panel4->setMinimumWidth(200);
    auto* treeBox = new QVBoxLayout(d->Panel4);
    treeBox->setContentsMargins(0, 0, 0, 0);
    d->TreeView1 = Named(new QTreeWidget, "TreeView1");
    d->TreeView1->setHeaderHidden(true);
    d->TreeView1->setColumnCount(1);
    d->TreeView1->setSelectionMode(QAbstractItemView::SingleSelection);
    // The tree measures one row and uses its height for all, which keeps long lists quick to lay
    // out. Nodes of differing heights would be drawn wrongly.
    d->TreeView1->setUniformRowHeights(true);
    // Long product names stay readable: the column is as wide as its widest
    // shown name, and the tree scrolls sideways when that is wider than it.
    d->TreeView1->header()->setStretchLastSection(false);
    d->TreeView1->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    d->TreeView1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    treeBox->addWidget(d->TreeView1);
    return d->Panel4;
}

QWidget* BrowserPage::BuildCategoryLists() {
    d->GridPanel1 = Named(new QWidget, "GridPanel1");
    d->GridPanel1->setMinimumHeight(150);
    auto* grid = new QHBoxLayout(d->GridPanel1);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(3);
    d->ListView3 = CategoryList("ListView3", d->categoryImages, &d->typeRows);
    d->ListView4 = CategoryList("ListView4", d->categoryImages, &d->nameRows);
    d->ListView5 = CategoryList("ListView5", d->categoryImages, &d->languageRows);
    // The stretch factors share out the width: of 900 pixels left after the spacing, the lists get
    // about 297, 306 and 297.
    grid->addWidget(d->ListView3, 33);
    grid->addWidget(d->ListView4, 34);
    grid->addWidget(d->ListView5, 33);
    return d->GridPanel1;
}

QWidget* BrowserPage::BuildItemList() {
    d->Panel3 = Named(new QWidget, "Panel3");
    auto* items = new QVBoxLayout(d->Panel3);
    items->setContentsMargins(0, 0, 0, 0);
    items->setSpacing(0);
    d->ListView1 = Named(new GroupedListView, "ListView1");
    // ItemTable cannot be copied, so the model reads d->table itself. The table must therefore
    // outlive the view, which is why the destructor deletes the widgets while the private data
    // still exists.
    d->items = new ItemListModel(d->table, d->ListView1);
    d->ListView1->Model()->SetSourceRoles(ItemListModel::Group, ItemListModel::Image);
    d->ListView1->Model()->setSourceModel(d->items);
    d->ListView1->Model()->SetImages(d->itemImages);
    // Empty labels set the number of columns; ApplyLanguage fills in the texts. ColLink is 6, so
    // there are six, and the row parts from the link onwards get no header.
    d->ListView1->Model()->SetHeaderLabels(QStringList(kVisibleItemColumns, QString()));
    d->ListView1->Model()->SetColumnAlignment(ColFileSize, Qt::AlignRight);
    d->ListView1->SetGridLines(true);
    d->ListView1->SetSortable(true);
    // With this policy the list emits customContextMenuRequested, which ConnectHandlers answers
    // with PopupMenu3.
    d->ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    d->ListView1->installEventFilter(this);
    d->Panel13 = Named(new QLabel, "Panel13");
    d->Panel13->setFixedHeight(25);
    d->Button2 = Named(new QPushButton, "Button2");
    d->Button1 = Named(new QPushButton, "Button1");
    items->addWidget(d->ListView1, 1);
    items->addWidget(d->Panel13);
    items->addWidget(d->Button2);
    items->addWidget(d->Button1);
    return d->Panel3;
}

QWidget* BrowserPage::BuildStatusLine() {
    d->Panel11 = Bar(this, "Panel11", 22);
    auto* status = new QHBoxLayout(d->Panel11);
    status->setContentsMargins(0, 0, 0, 0);
    status->setSpacing(2);
    d->ToolBar5 = ToolBar("ToolBar5");
    d->ToolButton11 = Named(new StatusIconButton, "ToolButton11");
    d->ToolButton11->setAutoRaise(true);
    d->ToolBar5->addWidget(d->ToolButton11);
    d->ToolBar5->addSeparator();
    d->Panel12 = Named(new QLabel, "Panel12");
    d->Panel12->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    status->addWidget(d->ToolBar5);
    status->addWidget(d->Panel12, 1);
    return d->Panel11;
}

void BrowserPage::BuildMenu() {
    d->PopupMenu3 = Named(new QMenu(this), "PopupMenu3");
    // The actions start without a text and get it from ApplyLanguage; their object names stay the
    // same in every language.
    auto add = [this](const char* name, bool checkable) {
        QAction* action = Named(d->PopupMenu3->addAction(QString()), name);
        action->setCheckable(checkable);
        return action;
    };
    d->Allitems1 = add("Allitems1", false);
    d->Canbedownloaded1 = add("Canbedownloaded1", true);
    d->Cannotbedownloaded1 = add("Cannotbedownloaded1", true);
    d->PopupMenu3->addSeparator();
    d->GroupingbyLanguage1 = add("GroupingbyLanguage1", true);
}

void BrowserPage::ApplyLanguage() {
    const MUI& mui = ctx_.mui;
    // Fills the list again if its placeholder row was made without a text and the table now has
    // one. This precedes the summary, which reads the list's rows.
    if (d->placeholderWithoutText && !mui[text::NoResults].isEmpty())
        RefillItemList();
    UpdateSelectionSummary();
    UpdateStatusLine();

    d->GroupingbyLanguage1->setText(mui[text::GroupingByLanguage]);
    d->Allitems1->setText(mui[text::AllItems]);
    d->Canbedownloaded1->setText(mui[text::CanBeDownloaded]);
    d->Cannotbedownloaded1->setText(mui[text::CannotBeDownloaded]);
    d->Button1->setText(mui[text::DownloadSelected]);
    d->Button2->setText(mui[text::CopyDetails]);

    for (int column = 0; column < kVisibleItemColumns; ++column)
        d->ListView1->Model()->SetHeaderLabel(column, mui[kItemColumnHeaderTexts[size_t(column)]]);
    d->ListView3->Model()->SetGroupHeader(0, mui[text::ProductType]);
    d->ListView4->Model()->SetGroupHeader(0, mui[text::ProductName]);
    d->ListView5->Model()->SetGroupHeader(0, mui[text::Language]);

    // The "All" entries, where they exist; each list's first row is its "All".
    if (d->root)
        d->root->setText(0, mui[text::All]);
    for (QStandardItemModel* rows : {d->typeRows, d->nameRows, d->languageRows})
        if (rows->rowCount() > 0)
            rows->item(0)->setText(mui[text::All]);

    // These two buttons choose their texts by the page's state as well as the language, so their
    // update methods are run again instead of setting a fixed text here.
    UpdateToolButton9();
    UpdateToolButton2();
    // These controls show no caption of their own that a screen reader could read, so they are
    // given names from the same table, renewed with the language.
    NameControlsForScreenReaders(this, {{d->TreeView1, mui[text::ProductType]},
                                        {d->ListView1, mui[text::Items]},
                                        {d->ListView3, mui[text::ProductType]},
                                        {d->ListView4, mui[text::ProductName]},
                                        {d->ListView5, mui[text::Language]},
                                        {d->Edit1, mui[text::EnterKeyword]},
                                        {d->ToolButton11, mui[text::Database]}});
}

void BrowserPage::UpdateToolButton9() {
    // isVisibleTo(this) tells whether the pane would show if the page did. isVisible() would be
    // false for it as long as the page itself is not on screen, as during the constructor's call
    // of ApplyLanguage.
    d->ToolButton9->setToolTip(
        ctx_.mui[d->GridPanel1->isVisibleTo(this) ? text::ShowStandard : text::ShowAdvanced]);
    d->ToolButton9->setAccessibleName(d->ToolButton9->toolTip());
}

// Picture and tip depend on the box's text and on the language, so a change of either needs
// another call.
void BrowserPage::UpdateToolButton2() {
    const bool empty = d->Edit1->text().isEmpty();
    d->ToolButton2->setIcon(d->toolImages.value(empty ? 1 : 2));
    d->ToolButton2->setToolTip(ctx_.mui[empty ? text::EnterKeyword : text::CancelKeyword]);
    d->ToolButton2->setAccessibleName(d->ToolButton2->toolTip());
}

void BrowserPage::SetStatusPicture(int picture) {
    d->ToolButton11->SetPicture(picture);
}

int BrowserPage::StatusPicture() const {
    return d->ToolButton11->Picture();
}

void BrowserPage::UpdateStatusLine() {
    const QString text = StatusText(ctx_);
    // A note from ShowStatusNote stays as long as the status text it covers is the same, and
    // neither label nor tip is touched. Once that text changes, say from "3/5" to "4/5" during a
    // download, the note is dropped and the status shows again.
    if (!d->statusNote.isEmpty() && text == d->statusUnderNote)
        return;
    d->statusNote.clear();
    d->Panel12->setText(text);
    // An empty string removes the tip, so a download's detail does not linger after the download
    // has ended.
    d->Panel12->setToolTip(ctx_.downloadActive.load() ? ctx_.downloadNote.detail : QString());
}

void BrowserPage::ShowStatusNote(const QString& note) {
    // Remembers the status text of this moment, not what the label shows, because UpdateStatusLine
    // compares against it to decide when the note goes. An empty note is not held: the next update
    // replaces it.
    d->statusUnderNote = StatusText(ctx_);
    d->statusNote = note;
    d->Panel12->setText(note);
}

void BrowserPage::UpdateSelectionSummary() {
    const GroupedListModel* model = d->ListView1->Model();
    qint64 rows = model->RowCount();
    qint64 selectedRows = 0;
    qint64 selectedBytes = 0;
    qint64 totalBytes = 0;
    // The placeholder is known by its picture, 0, while items have 1 or 2. Without this test an
    // empty result would be counted as one row.
    if (rows == 1 && model->Image(0) == 0) {
        rows = 0; // only the "No results" row
    } else {
        // The size column shows each entry's size with thousands separators;
        // the table keeps the number it was formatted from, which is what
        // reading the column back without separators gives.
        const QBitArray selected = d->ListView1->SelectionMask();
        // The same row number is used for the model, for the item model's key and for the
        // selection mask, so all three must agree on the order and number of rows.
        for (int r = 0; r < model->RowCount(); ++r) {
            const qint32 key = d->items->Key(r);
            // A negative key has no entry in the table, and At would index far out of range with
            // it, so such a row counts as 0 bytes.
            const qint64 size = key >= 0 ? d->table.At(key).size : 0;
            totalBytes = AddSizes(totalBytes, size);
            if (selected.testBit(r)) {
                selectedBytes = AddSizes(selectedBytes, size);
                ++selectedRows;
            }
        }
    }
    d->Panel13->setText(
        SelectionSummaryText(ctx_.mui, selectedRows, rows, selectedBytes, totalBytes));
}

// Sees the list's key presses before the list does. When ListView1KeyPress returns true the key is
// used up; otherwise the list handles it as usual.
bool BrowserPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == d->ListView1 && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        return ListView1KeyPress(key->key(), key->modifiers());
    }
    return QWidget::eventFilter(watched, event);
}

void BrowserPage::ConnectHandlers() {
    // This signal also comes for moves by keyboard and by code, and with a null item when the tree
    // loses its current one, so TreeView1Change can be handed null.
    connect(d->TreeView1, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) { TreeView1Change(current); });
    connect(d->TreeView1, &QTreeWidget::itemExpanded, this,
            [this](QTreeWidgetItem* node) { TreeView1Expanded(node); });
    connect(d->ListView3, &GroupedListView::Clicked, this, [this] { ListView3Click(); });
    connect(d->ListView4, &GroupedListView::Clicked, this, [this] { ListView4Click(); });
    connect(d->ToolButton9, &QToolButton::clicked, this, [this] { ToolButton9Click(); });

    // Unlike textEdited, textChanged is also emitted when code changes the text, as by clear().
    connect(d->Edit1, &QLineEdit::textChanged, this, [this] { Edit1Change(); });
    connect(d->ToolButton2, &QToolButton::clicked, this, [this] { ToolButton2Click(); });
    connect(d->Allitems1, &QAction::triggered, this, [this] { Allitems1Click(); });
    // A checkable action has already changed its check mark when triggered is emitted, so the
    // refill finds the new state.
    connect(d->Canbedownloaded1, &QAction::triggered, this, [this] { RefillItemList(); });
    connect(d->Cannotbedownloaded1, &QAction::triggered, this, [this] { RefillItemList(); });
    connect(d->GroupingbyLanguage1, &QAction::triggered, this,
            [this] { GroupingbyLanguage1Click(); });
    connect(d->ListView1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // A scroll area reports this position in its viewport's coordinates. Mapping it through
        // the list itself would put the menu off by the header's height.
        d->PopupMenu3->popup(d->ListView1->viewport()->mapToGlobal(at));
    });
    connect(d->ListView1, &GroupedListView::Clicked, this, [this] { UpdateSelectionSummary(); });
    connect(d->Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(d->Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    // The tip is made when it is asked for, from the row's texts and the MUI table as they are
    // then, so a change of language needs no work here.
    d->ListView1->SetTipProvider(
        [this](int row) { return ItemInfoTip(ctx_.mui, ItemRowTexts(row)); });
}
