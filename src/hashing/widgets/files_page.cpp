/*
 * Builds a Qt page around a file queue: a tool bar, a grouped list, a details pane, a status row
 * and a context menu, with their signals wired to the page's handlers. The queue is the source
 * model of the list's grouped model, so commands change the queue and the list follows when it
 * publishes. Widgets are created without captions, and one language pass fills in the texts, which
 * lets the same pass run again after a language change. The build steps depend on their order, and
 * teardown removes the widgets before the queue they read.
 */
#include "hashing/widgets/files_page.h"
#include "hashing/widgets/files_page_private.h"
#include "hashing/widgets/queue_export.h"
#include "hashing/worker/hash_texts.h"
#include "platform/widgets/accessible_names.h"

#include "hashing/widgets/row_state_icons.h"
#include "hashing/worker/hash_info.h"
#include "language/text_numbers.h"
#include "listkit/widgets/grouped_list_view.h"
#include "platform/widgets/status_icon.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Interface text numbers of the captioned columns 0 to 10, in column order.
constexpr int kColumnTexts[] = {text::FileName, text::FileSize, text::FilePath, text::State,
                                text::Sha1,     text::IsoCrc,   text::FileId,   text::StartTime,
                                text::EndTime,  text::Elapsed,  text::Speed};

// Report-style grid lines: each cell draws its right and bottom edge.
class GridLineDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The base class paints first, since its background would cover the lines. They stay inside
    // the cell because QRect's right and bottom edges are its last pixels: a cell 100 wide
    // starting at x 0 gets its line at x 99.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        // The view uses one painter for many cells, so the changed pen must not leak into the next
        // one.
        painter->save();
        painter->setPen(option.palette.color(QPalette::Midlight));
        const QRect r = option.rect;
        painter->drawLine(r.topRight(), r.bottomRight());
        painter->drawLine(r.bottomLeft(), r.bottomRight());
        painter->restore();
    }
};

// Makes an icon-only button owned by the bar. It has no wording of its own until ApplyLanguage
// sets its tool tip.
QToolButton* ToolButton(QToolBar* bar, const char* name, FilesToolIcon icon) {
    auto* button = new QToolButton(bar);
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(FilesToolBarIcon(icon));
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    bar->addWidget(button);
    return button;
}

// Adds an item without text, which ApplyLanguage supplies later. picture is a row state's index in
// RowStateIcons (1 waiting, 2 found, 3 not found); a negative value means no icon.
QAction* MenuItem(QMenu* menu, const char* name, int picture = -1) {
    QAction* item = menu->addAction(QString());
    item->setObjectName(QString::fromLatin1(name));
    if (picture >= 0)
        item->setIcon(RowStateIcons().value(picture));
    return item;
}

} // namespace

// BuildDetails puts the list into the splitter, so BuildList has to come before it, and the layout
// below needs the bar, splitter and status panel to exist already.
FilesPage::FilesPage(const FilesPageContext& context, QWidget* parent)
    : QWidget(parent), d(std::make_unique<Private>(context)) {
    setObjectName(QStringLiteral("Panel5"));
    BuildToolBar();
    BuildList();
    BuildDetails();
    BuildStatusBar();
    BuildMenu();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(d->ToolBar2);
    // Only the splitter has a stretch factor, so it takes the spare height while the tool bar and
    // status row keep theirs.
    column->addWidget(d->Splitter2, 1);
    column->addWidget(d->Panel14);

    // Timer2 repeats every 500 ms once started, whereas statusLineTimer fires once per start. Both
    // are only set up at this point.
    d->Timer2 = new QTimer(this);
    d->Timer2->setObjectName(QStringLiteral("Timer2"));
    d->Timer2->setInterval(500);
    connect(d->Timer2, &QTimer::timeout, this, &FilesPage::Timer2Timer);
    d->statusLineTimer = new QTimer(this);
    d->statusLineTimer->setSingleShot(true);
    d->statusLineTimer->setInterval(Private::kStatusLineDelayMs);
    connect(d->statusLineTimer, &QTimer::timeout, this, &FilesPage::UpdateHashStatusLine);

    // ApplyLanguage writes to widgets from every build step, so it can't run earlier. The column
    // widths are fitted after it, because they depend on the captions and sample texts it sets.
    ApplyLanguage();
    AutoSizeColumns();
}

// Gives a read-only view of the live queue, not a snapshot: its contents go on changing, and the
// reference is valid only as long as the page.
const FileQueue& FilesPage::Queue() const {
    return d->queue;
}

// Left to the QWidget base class, the children would be deleted after d, and the list would
// outlive the queue it reads. Only direct children are deleted by hand, as each takes its own
// descendants with it; a recursive list would hold pointers already freed.
FilesPage::~FilesPage() {
    // Tearing down the list can still change the selection, and the handler would then work on a
    // page that is half gone.
    d->ListView2->selectionModel()->disconnect(this);
    // The widgets go before what their handlers use.
    qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
}

void FilesPage::BuildToolBar() {
    d->ToolBar2 = new QToolBar(this);
    d->ToolBar2->setObjectName(QStringLiteral("ToolBar2"));
    d->ToolBar2->setIconSize(QSize(16, 16));
    d->ToolBar2->setMovable(false);
    d->ToolButton3 = ToolButton(d->ToolBar2, "ToolButton3", FilesToolIcon::AddFiles);
    d->ToolButton4 = ToolButton(d->ToolBar2, "ToolButton4", FilesToolIcon::AddFolder);
    d->ToolBar2->addSeparator();
    d->ToolButton6 = ToolButton(d->ToolBar2, "ToolButton6", FilesToolIcon::StartHash);
    d->ToolButton7 = ToolButton(d->ToolBar2, "ToolButton7", FilesToolIcon::StopHash);

    // Start and Stop: exactly one of the two is down; Stop at first.
    auto* pair = new QButtonGroup(this);
    // Pressing one button releases the other, and clicking the one that is down leaves it down, so
    // the pair can't end up with both released.
    pair->setExclusive(true);
    for (QToolButton* button : {d->ToolButton6, d->ToolButton7}) {
        button->setCheckable(true);
        pair->addButton(button);
    }
    // setChecked doesn't emit clicked, so code can show either state without running the click
    // handlers connected below.
    d->ToolButton7->setChecked(true);

    connect(d->ToolButton3, &QToolButton::clicked, this, &FilesPage::ToolButton3Click);
    connect(d->ToolButton4, &QToolButton::clicked, this, &FilesPage::ToolButton4Click);
    connect(d->ToolButton6, &QToolButton::clicked, this, &FilesPage::ToolButton6Click);
    connect(d->ToolButton7, &QToolButton::clicked, this, &FilesPage::ToolButton7Click);
}

// Creates the list without a parent; BuildDetails hands it to the splitter, which then owns it.
// Rows flow from d->queue through the grouped model to the view.
void FilesPage::BuildList() {
    d->ListView2 = new GroupedListView;
    d->ListView2->setObjectName(QStringLiteral("ListView2"));
    d->ListView2->setSelectionMode(QAbstractItemView::SingleSelection);
    d->ListView2->setItemDelegate(new GridLineDelegate(d->ListView2));
    GroupedListModel* model = d->ListView2->Model();
    // Reserves a blank caption for each column; ApplyLanguage puts in the real ones.
    model->SetHeaderLabels(QStringList(QueueCol::Count, QString()));
    model->SetColumnAlignment(QueueCol::FileSize, Qt::AlignRight);
    model->SetColumnAlignment(QueueCol::Elapsed, Qt::AlignRight);
    model->SetImages(RowStateIcons());
    // The ids 1, 2 and 3 are the row states waiting, found and not found. ApplyLanguage looks the
    // groups up by the same ids, so both places must change together.
    model->SetGroups(
        {{1, QString(), true, false}, {2, QString(), true, false}, {3, QString(), true, false}});
    // The roles tell the model which queue data holds a row's group and state, and are set before
    // the queue is attached so that they are known when rows are first read.
    model->SetSourceRoles(QueueRole::Group, QueueRole::State);
    model->setSourceModel(&d->queue);
    d->ListView2->SetGroupView(true);
    d->ListView2->SetSortable(true);

    // Files dropped from a file manager; the Delete key.
    d->ListView2->setAcceptDrops(true);
    d->ListView2->viewport()->setAcceptDrops(true);
    // Drops over an item view arrive at its viewport but key presses go to the view itself, so the
    // page's eventFilter has to watch both objects.
    d->ListView2->viewport()->installEventFilter(this);
    d->ListView2->installEventFilter(this);

    d->ListView2->setContextMenuPolicy(Qt::CustomContextMenu);
    // The position comes in viewport coordinates; mapping it through the list would shift the menu
    // by the header's height. popup returns at once, so the page isn't held up while the menu is
    // open.
    connect(d->ListView2, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        d->PopupMenu4->popup(d->ListView2->viewport()->mapToGlobal(at));
    });
    // A selected row can bring one index for each of its columns, so only column 0 is passed on,
    // giving one call per row. Deselected rows go first: moving from row 4 to row 7 calls the
    // handler with (4, false), then (7, true).
    connect(d->ListView2->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected, const QItemSelection& deselected) {
                const GroupedListModel* rows = d->ListView2->Model();
                for (const QModelIndex& at : deselected.indexes())
                    if (at.column() == 0)
                        ListView2SelectItem(rows->RowOfIndex(at), false);
                for (const QModelIndex& at : selected.indexes())
                    if (at.column() == 0)
                        ListView2SelectItem(rows->RowOfIndex(at), true);
            });
}

void FilesPage::BuildDetails() {
    d->Panel8 = new QWidget;
    d->Panel8->setObjectName(QStringLiteral("Panel8"));
    d->ComboBox1 = new QComboBox(d->Panel8);
    d->ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    d->ComboBox1->setEditable(false);
    // A hidden widget takes no room in the layout, so the memo fills the whole pane until the box
    // is shown.
    d->ComboBox1->hide();
    // activated is emitted only when the user picks an entry, so filling the box or setting its
    // index from code doesn't call the handler.
    connect(d->ComboBox1, &QComboBox::activated, this, &FilesPage::ComboBox1Change);
    d->Memo1 = new QPlainTextEdit(d->Panel8);
    d->Memo1->setObjectName(QStringLiteral("Memo1"));
    d->Memo1->setReadOnly(true);
    d->Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    d->Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    d->Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* details = new QVBoxLayout(d->Panel8);
    details->setContentsMargins(0, 0, 0, 0);
    details->setSpacing(2);
    details->addWidget(d->ComboBox1);
    details->addWidget(d->Memo1, 1);

    d->Splitter2 = new QSplitter(Qt::Vertical, this);
    d->Splitter2->setObjectName(QStringLiteral("Splitter2"));
    // Dragging the handle can shrink either pane to its minimum size but not make it disappear.
    d->Splitter2->setChildrenCollapsible(false);
    // The order of these two calls fixes the indexes used for the stretch factors: 0 is the list,
    // which is favoured when the height changes, and 1 the details.
    d->Splitter2->addWidget(d->ListView2);
    d->Splitter2->addWidget(d->Panel8);
    d->Splitter2->setStretchFactor(0, 3);
    d->Splitter2->setStretchFactor(1, 1);
}

void FilesPage::BuildStatusBar() {
    d->Panel14 = new QWidget(this);
    d->Panel14->setObjectName(QStringLiteral("Panel14"));
    d->Panel14->setFixedHeight(22);
    d->ToolButton13 = new StatusIconButton(d->Panel14);
    d->ToolButton13->setObjectName(QStringLiteral("ToolButton13"));
    d->ToolButton13->setIconSize(QSize(16, 16));
    d->Panel15 = new QLabel(d->Panel14);
    d->Panel15->setObjectName(QStringLiteral("Panel15"));
    // The status text changes with every file: it is clipped rather than
    // let it resize the window's layout each time.
    d->Panel15->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* row = new QHBoxLayout(d->Panel14);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(d->ToolButton13);
    row->addWidget(d->Panel15, 1);
}

void FilesPage::BuildMenu() {
    d->PopupMenu4 = new QMenu(this);
    d->PopupMenu4->setObjectName(QStringLiteral("PopupMenu4"));
    d->GroupingbyState1 = MenuItem(d->PopupMenu4, "GroupingbyState1");
    d->GroupingbyState1->setCheckable(true);
    // Matches the SetGroupView(true) in BuildList. Setting the tick from code doesn't emit
    // triggered, so the two starting values have to be kept equal by hand.
    d->GroupingbyState1->setChecked(true);
    connect(d->GroupingbyState1, &QAction::triggered, this, &FilesPage::GroupingbyState1Click);

    d->Reset1 = d->PopupMenu4->addMenu(QString());
    d->Reset1->setObjectName(QStringLiteral("Reset1"));
    d->All1 = MenuItem(d->Reset1, "All1");
    d->Reset1->addSeparator();
    d->Foundinthedatabase1 = MenuItem(d->Reset1, "Foundinthedatabase1", 2);
    d->Notfoundinthedatabase1 = MenuItem(d->Reset1, "Notfoundinthedatabase1", 3);

    d->Clear1 = d->PopupMenu4->addMenu(QString());
    d->Clear1->setObjectName(QStringLiteral("Clear1"));
    d->All2 = MenuItem(d->Clear1, "All2");
    d->Clear1->addSeparator();
    d->Foundinthedatabase2 = MenuItem(d->Clear1, "Foundinthedatabase2", 2);
    d->Notfoundinthedatabase2 = MenuItem(d->Clear1, "Notfoundinthedatabase2", 3);
    d->Waitingforhash1 = MenuItem(d->Clear1, "Waitingforhash1", 1);

    d->PopupMenu4->addSeparator();
    d->CopySha1Hash1 = MenuItem(d->PopupMenu4, "CopySha1Hash1");
    d->CopyIsoCrc1 = MenuItem(d->PopupMenu4, "CopyIsoCrc1");
    d->CopyEd2kHash1 = MenuItem(d->PopupMenu4, "CopyEd2kHash1");
    d->CopyEd2kLink1 = MenuItem(d->PopupMenu4, "CopyEd2kLink1");
    d->PopupMenu4->addSeparator();
    d->OpenContainingFolder1 = MenuItem(d->PopupMenu4, "OpenContainingFolder1");
    d->PopupMenu4->addSeparator();
    d->ExportAsCsv1 = MenuItem(d->PopupMenu4, "ExportAsCsv1");
    d->ExportSha1CheckFile1 = MenuItem(d->PopupMenu4, "ExportSha1CheckFile1");
    // Runs before each opening, so the items are brought up to date for the present state of the
    // page just as they come into view.
    connect(d->PopupMenu4, &QMenu::aboutToShow, this, &FilesPage::UpdateResultItems);

    // Accepts a lambda or a member function alike. Passing this as the context ends the connection
    // with the page, so a lambda can't run on a destroyed one.
    const auto on = [this](QAction* item, auto handler) {
        connect(item, &QAction::triggered, this, handler);
    };
    // The masks are bits joined with |. All leaves out waiting rows here, since a reset only
    // returns rows to waiting, while All under Clear includes them.
    on(d->All1, [this] { ResetRows(MaskFound | MaskNotFound); });
    on(d->Foundinthedatabase1, [this] { ResetRows(MaskFound); });
    on(d->Notfoundinthedatabase1, [this] { ResetRows(MaskNotFound); });
    on(d->All2, [this] { ClearRows(MaskWaiting | MaskFound | MaskNotFound); });
    on(d->Foundinthedatabase2, [this] { ClearRows(MaskFound); });
    on(d->Notfoundinthedatabase2, [this] { ClearRows(MaskNotFound); });
    on(d->Waitingforhash1, [this] { ClearRows(MaskWaiting); });
    on(d->CopySha1Hash1, [this] { CopyRows(RowCopy::Sha1); });
    on(d->CopyIsoCrc1, [this] { CopyRows(RowCopy::Crc); });
    on(d->CopyEd2kHash1, [this] { CopyRows(RowCopy::Ed2kHash); });
    on(d->CopyEd2kLink1, [this] { CopyRows(RowCopy::Ed2kLink); });
    on(d->OpenContainingFolder1, &FilesPage::OpenContainingFolder1Click);
    on(d->ExportAsCsv1, &FilesPage::ExportAsCsv1Click);
    on(d->ExportSha1CheckFile1, &FilesPage::ExportSha1CheckFile1Click);
}

// Sets every caption anew from the current language and rebuilds nothing, so it can be called any
// number of times.
void FilesPage::ApplyLanguage() {
    const MUI& mui = d->ctx.mui;
    GroupedListModel* model = d->ListView2->Model();
    QStringList headers(QueueCol::Count, QString());
    // The table index is the column number, so kColumnTexts must keep the column order and
    // QueueCol::Count must be at least its 11 entries. Any column beyond them keeps a blank
    // caption.
    for (int c = 0; c < int(std::size(kColumnTexts)); ++c)
        headers[c] = mui[kColumnTexts[c]];
    model->SetHeaderLabels(headers);
    // A row's state and times grow while it is hashed: the columns are fitted
    // to the widest they can show in this language, not only to what they
    // show now.
    d->ListView2->SetColumnSamples(QueueCol::State,
                                   {mui[text::WaitingForHash], HashStateText(mui, 100.0),
                                    mui[text::Found], mui[text::NotFound]});
    // Day, hour, minute and second all have two digits here (28, 20, 28, 48), so the sample has
    // the full number of digits in them even if the format drops leading zeros.
    const QString fullTime = QueueTimeText(QDateTime(QDate(2088, 8, 28), QTime(20, 28, 48)));
    d->ListView2->SetColumnSamples(QueueCol::StartTime, {fullTime});
    d->ListView2->SetColumnSamples(QueueCol::EndTime, {fullTime});
    // Group by row state (the row's image): waiting, found, not found.
    const int groupTexts[][2] = {{1, text::WaitingForHash}, {2, text::Found}, {3, text::NotFound}};
    // SetGroupHeader takes a position and not an id, so each id is translated first.
    for (const auto& group : groupTexts)
        model->SetGroupHeader(model->GroupPositionOf(group[0]), mui[group[1]]);

    d->GroupingbyState1->setText(mui[text::GroupingByState]);
    d->Reset1->setTitle(mui[text::Reset]);
    d->All1->setText(mui[text::All]);
    d->Foundinthedatabase1->setText(mui[text::Found]);
    d->Notfoundinthedatabase1->setText(mui[text::NotFound]);
    d->Clear1->setTitle(mui[text::Clear]);
    d->All2->setText(mui[text::All]);
    d->Foundinthedatabase2->setText(mui[text::Found]);
    d->Notfoundinthedatabase2->setText(mui[text::NotFound]);
    d->Waitingforhash1->setText(mui[text::WaitingForHash]);
    d->CopySha1Hash1->setText(mui[text::CopySha1]);
    d->CopyIsoCrc1->setText(mui[text::CopyIsoCrc]);
    d->CopyEd2kHash1->setText(mui[text::CopyEd2kHash]);
    d->CopyEd2kLink1->setText(mui[text::CopyEd2kLink]);
    d->OpenContainingFolder1->setText(mui[text::OpenContainingFolder]);
    d->ExportAsCsv1->setText(mui[text::ExportCsv]);
    d->ExportSha1CheckFile1->setText(mui[text::ExportSha1CheckFile]);
    d->ListView2->SetPlaceholderText(mui[text::DropFilesHere]);

    // The buttons show only icons, which makes these tips their only visible wording.
    d->ToolButton3->setToolTip(mui[text::AddFiles]);
    d->ToolButton4->setToolTip(mui[text::AddFolder]);
    d->ToolButton6->setToolTip(mui[text::StartHash]);
    d->ToolButton7->setToolTip(mui[text::StopHash]);
    // The status text is put together while the program runs, so it is produced again here and
    // doesn't wait for the next report to change language.
    UpdateHashStatusLine();
    // These controls have no caption of their own that a screen reader could announce.
    NameControlsForScreenReaders(this, {{d->ListView2, mui[text::FilesManagement]},
                                        {d->ComboBox1, mui[text::Name]},
                                        {d->Memo1, mui[text::Items]},
                                        {d->ToolButton13, mui[text::HashStatus]}});
}

void FilesPage::SyncList() {
    d->queue.Publish();
}

// Publishes first, because the widths are measured on the rows the list has; queued changes it
// hasn't received yet would be left out.
void FilesPage::AutoSizeColumns() {
    d->queue.Publish();
    d->ListView2->AutoSizeColumns();
}

void FilesPage::GroupingbyState1Click() {
    // Qt flips the tick before emitting triggered, so this is already the new choice.
    const bool on = d->GroupingbyState1->isChecked();
    d->ListView2->SetGroupView(on);
}

// The caption is passed along because rows store their state as text. Rows reset now get the
// current language and keep it if the language changes later.
void FilesPage::ResetRows(unsigned mask) {
    d->queue.Reset(mask, d->ctx.mui[text::WaitingForHash]);
}

// mask selects the row states to clear, with the same bits as ResetRows plus MaskWaiting.
void FilesPage::ClearRows(unsigned mask) {
    d->queue.Clear(mask);
}
