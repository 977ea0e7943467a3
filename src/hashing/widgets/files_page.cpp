#include "hashing/widgets/files_page.h"

#include "hashing/widgets/queue_list_mirror.h"
#include "hashing/widgets/row_state_icons.h"
#include "hashing/worker/hash_info.h"
#include "language/text_numbers.h"
#include "platform/widgets/grouped_list_view.h"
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
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        painter->save();
        painter->setPen(option.palette.color(QPalette::Midlight));
        const QRect r = option.rect;
        painter->drawLine(r.topRight(), r.bottomRight());
        painter->drawLine(r.bottomLeft(), r.bottomRight());
        painter->restore();
    }
};

QToolButton* ToolButton(QToolBar* bar, const char* name, FilesToolIcon icon) {
    auto* button = new QToolButton(bar);
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(FilesToolBarIcon(icon));
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    bar->addWidget(button);
    return button;
}

QAction* MenuItem(QMenu* menu, const char* name, int picture = -1) {
    QAction* item = menu->addAction(QString());
    item->setObjectName(QString::fromLatin1(name));
    if (picture >= 0)
        item->setIcon(RowStateIcons().value(picture));
    return item;
}

} // namespace

FilesPage::FilesPage(const FilesPageContext& context, QWidget* parent)
    : QWidget(parent), ctx_(context), info_(GlobalHashInfo()) {
    setObjectName(QStringLiteral("Panel5"));
    BuildToolBar();
    BuildList();
    BuildDetails();
    BuildStatusBar();
    BuildMenu();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(ToolBar2);
    column->addWidget(Splitter2, 1);
    column->addWidget(Panel14);

    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(500);
    connect(Timer2, &QTimer::timeout, this, &FilesPage::Timer2Timer);

    ApplyLanguage();
    AutoSizeColumns();
}

FilesPage::~FilesPage() {
    // The list outlives the queue's mirror by a moment while the children go.
    ListView2->selectionModel()->disconnect(this);
    queue_.SetObserver(nullptr);
}

void FilesPage::BuildToolBar() {
    ToolBar2 = new QToolBar(this);
    ToolBar2->setObjectName(QStringLiteral("ToolBar2"));
    ToolBar2->setIconSize(QSize(16, 16));
    ToolBar2->setMovable(false);
    ToolButton3 = ToolButton(ToolBar2, "ToolButton3", FilesToolIcon::AddFiles);
    ToolButton4 = ToolButton(ToolBar2, "ToolButton4", FilesToolIcon::AddFolder);
    ToolBar2->addSeparator();
    ToolButton6 = ToolButton(ToolBar2, "ToolButton6", FilesToolIcon::StartHash);
    ToolButton7 = ToolButton(ToolBar2, "ToolButton7", FilesToolIcon::StopHash);

    // Start and Stop: exactly one of the two is down; Stop at first.
    auto* pair = new QButtonGroup(this);
    pair->setExclusive(true);
    for (QToolButton* button : {ToolButton6, ToolButton7}) {
        button->setCheckable(true);
        pair->addButton(button);
    }
    ToolButton7->setChecked(true);

    connect(ToolButton3, &QToolButton::clicked, this, &FilesPage::ToolButton3Click);
    connect(ToolButton4, &QToolButton::clicked, this, &FilesPage::ToolButton4Click);
    connect(ToolButton6, &QToolButton::clicked, this, &FilesPage::ToolButton6Click);
    connect(ToolButton7, &QToolButton::clicked, this, &FilesPage::ToolButton7Click);
}

void FilesPage::BuildList() {
    ListView2 = new GroupedListView;
    ListView2->setObjectName(QStringLiteral("ListView2"));
    ListView2->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView2->setItemDelegate(new GridLineDelegate(ListView2));
    GroupedListModel* model = ListView2->Model();
    model->SetHeaderLabels(QStringList(QueueCol::Count, QString()));
    model->SetColumnAlignment(QueueCol::FileSize, Qt::AlignRight);
    model->SetColumnAlignment(QueueCol::Elapsed, Qt::AlignRight);
    model->SetImages(RowStateIcons());
    model->SetGroups(
        {{1, QString(), true, false}, {2, QString(), true, false}, {3, QString(), true, false}});
    ListView2->SetGroupView(true);

    mirror_ = std::make_unique<QueueListMirror>(queue_, ListView2);
    queue_.SetObserver(mirror_.get());

    // Files dropped from a file manager; the Delete key.
    ListView2->setAcceptDrops(true);
    ListView2->viewport()->setAcceptDrops(true);
    ListView2->viewport()->installEventFilter(this);
    ListView2->installEventFilter(this);

    ListView2->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ListView2, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        PopupMenu4->popup(ListView2->viewport()->mapToGlobal(at));
    });
    connect(ListView2->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected, const QItemSelection& deselected) {
                if (mirror_->Quiet())
                    return;
                const GroupedListModel* rows = ListView2->Model();
                for (const QModelIndex& at : deselected.indexes())
                    if (at.column() == 0)
                        ListView2SelectItem(rows->RowOfIndex(at), false);
                for (const QModelIndex& at : selected.indexes())
                    if (at.column() == 0)
                        ListView2SelectItem(rows->RowOfIndex(at), true);
            });
}

void FilesPage::BuildDetails() {
    Panel8 = new QWidget;
    Panel8->setObjectName(QStringLiteral("Panel8"));
    ComboBox1 = new QComboBox(Panel8);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(false);
    ComboBox1->hide();
    connect(ComboBox1, &QComboBox::activated, this, &FilesPage::ComboBox1Change);
    Memo1 = new QPlainTextEdit(Panel8);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* details = new QVBoxLayout(Panel8);
    details->setContentsMargins(0, 0, 0, 0);
    details->setSpacing(2);
    details->addWidget(ComboBox1);
    details->addWidget(Memo1, 1);

    Splitter2 = new QSplitter(Qt::Vertical, this);
    Splitter2->setObjectName(QStringLiteral("Splitter2"));
    Splitter2->setChildrenCollapsible(false);
    Splitter2->addWidget(ListView2);
    Splitter2->addWidget(Panel8);
    Splitter2->setStretchFactor(0, 3);
    Splitter2->setStretchFactor(1, 1);
}

void FilesPage::BuildStatusBar() {
    Panel14 = new QWidget(this);
    Panel14->setObjectName(QStringLiteral("Panel14"));
    Panel14->setFixedHeight(22);
    ToolButton13 = new StatusIconButton(Panel14);
    ToolButton13->setObjectName(QStringLiteral("ToolButton13"));
    ToolButton13->setIconSize(QSize(16, 16));
    Panel15 = new QLabel(Panel14);
    Panel15->setObjectName(QStringLiteral("Panel15"));
    // The status text changes with every file: it is clipped rather than
    // let it resize the window's layout each time.
    Panel15->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* row = new QHBoxLayout(Panel14);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(ToolButton13);
    row->addWidget(Panel15, 1);
}

void FilesPage::BuildMenu() {
    PopupMenu4 = new QMenu(this);
    PopupMenu4->setObjectName(QStringLiteral("PopupMenu4"));
    GroupingbyState1 = MenuItem(PopupMenu4, "GroupingbyState1");
    GroupingbyState1->setCheckable(true);
    GroupingbyState1->setChecked(true);
    connect(GroupingbyState1, &QAction::triggered, this, &FilesPage::GroupingbyState1Click);

    Reset1 = PopupMenu4->addMenu(QString());
    Reset1->setObjectName(QStringLiteral("Reset1"));
    All1 = MenuItem(Reset1, "All1");
    Reset1->addSeparator();
    Foundinthedatabase1 = MenuItem(Reset1, "Foundinthedatabase1", 2);
    Notfoundinthedatabase1 = MenuItem(Reset1, "Notfoundinthedatabase1", 3);

    Clear1 = PopupMenu4->addMenu(QString());
    Clear1->setObjectName(QStringLiteral("Clear1"));
    All2 = MenuItem(Clear1, "All2");
    Clear1->addSeparator();
    Foundinthedatabase2 = MenuItem(Clear1, "Foundinthedatabase2", 2);
    Notfoundinthedatabase2 = MenuItem(Clear1, "Notfoundinthedatabase2", 3);
    Waitingforhash1 = MenuItem(Clear1, "Waitingforhash1", 1);

    const auto on = [this](QAction* item, auto handler) {
        connect(item, &QAction::triggered, this, handler);
    };
    on(All1, [this] { ResetRows(MaskFound | MaskNotFound); });
    on(Foundinthedatabase1, [this] { ResetRows(MaskFound); });
    on(Notfoundinthedatabase1, [this] { ResetRows(MaskNotFound); });
    on(All2, [this] { ClearRows(MaskWaiting | MaskFound | MaskNotFound); });
    on(Foundinthedatabase2, [this] { ClearRows(MaskFound); });
    on(Notfoundinthedatabase2, [this] { ClearRows(MaskNotFound); });
    on(Waitingforhash1, [this] { ClearRows(MaskWaiting); });
}

void FilesPage::ApplyLanguage() {
    const MUI& mui = ctx_.mui;
    GroupedListModel* model = ListView2->Model();
    QStringList headers(QueueCol::Count, QString());
    for (int c = 0; c < int(std::size(kColumnTexts)); ++c)
        headers[c] = mui[kColumnTexts[c]];
    model->SetHeaderLabels(headers);
    // Group by row state (the row's image): waiting, found, not found.
    const int groupTexts[][2] = {{1, text::WaitingForHash}, {2, text::Found}, {3, text::NotFound}};
    for (const auto& group : groupTexts)
        model->SetGroupHeader(model->GroupPositionOf(group[0]), mui[group[1]]);

    GroupingbyState1->setText(mui[text::GroupingByState]);
    Reset1->setTitle(mui[text::Reset]);
    All1->setText(mui[text::All]);
    Foundinthedatabase1->setText(mui[text::Found]);
    Notfoundinthedatabase1->setText(mui[text::NotFound]);
    Clear1->setTitle(mui[text::Clear]);
    All2->setText(mui[text::All]);
    Foundinthedatabase2->setText(mui[text::Found]);
    Notfoundinthedatabase2->setText(mui[text::NotFound]);
    Waitingforhash1->setText(mui[text::WaitingForHash]);

    ToolButton3->setToolTip(mui[text::AddFiles]);
    ToolButton4->setToolTip(mui[text::AddFolder]);
    ToolButton6->setToolTip(mui[text::StartHash]);
    ToolButton7->setToolTip(mui[text::StopHash]);
    UpdateHashStatusLine();
}

void FilesPage::SyncList() {
    mirror_->Sync();
}

void FilesPage::AutoSizeColumns() {
    mirror_->Sync();
    ListView2->AutoSizeColumns();
}

void FilesPage::GroupingbyState1Click() {
    const bool on = GroupingbyState1->isChecked();
    mirror_->RunQuietly([this, on] { ListView2->SetGroupView(on); });
}

void FilesPage::ResetRows(unsigned mask) {
    queue_.Reset(mask, ctx_.mui[text::WaitingForHash]);
}

void FilesPage::ClearRows(unsigned mask) {
    queue_.Clear(mask);
}
