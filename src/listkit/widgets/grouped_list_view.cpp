#include "listkit/widgets/grouped_list_view.h"

#include <QCursor>
#include <QFontMetrics>
#include <QHash>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

// AutoSizeColumns measures the kMeasuredRows widest texts of a column exactly.
// Which are the widest it finds by adding up each text's character advances:
// in a proportional font the longest text is not always the widest (forty hex
// digits differ by a few pixels). Above kEstimatedRowsLimit rows only the
// kCandidateRows longest texts are added up, so that a huge list still sizes
// its columns at once.
constexpr int kMeasuredRows = 8;
constexpr int kCandidateRows = 64;
constexpr int kEstimatedRowsLimit = 20000;

// A text's width as the sum of its characters' advances, which leaves out only
// kerning and shaping; each character is measured once, with its fraction of
// a pixel (forty digits of 9.23 pixels are 369, not 360).
class AdvanceSum {
public:
    explicit AdvanceSum(const QFont& font) : metrics_(font) { latin1_.fill(-1); }
    qreal Advance(QChar c) {
        const char16_t u = c.unicode();
        if (u < latin1_.size()) {
            qreal& advance = latin1_[u];
            if (advance < 0)
                advance = metrics_.horizontalAdvance(c);
            return advance;
        }
        auto it = other_.find(u);
        if (it == other_.end())
            it = other_.insert(u, metrics_.horizontalAdvance(c));
        return *it;
    }
    int Width(const QString& text) {
        qreal width = 0;
        for (const QChar c : text)
            width += Advance(c);
        return int(std::ceil(width));
    }

private:
    QFontMetricsF metrics_;
    std::array<qreal, 256> latin1_;
    QHash<char16_t, qreal> other_;
};

// Rows tall enough for the font's lowest mark (an underscore sits at the
// underline, below most descenders) on any scale, plus one pixel for the grid
// line under them, so that the line never covers a character's descender.
class GridDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        const QFontMetrics& m = option.fontMetrics;
        const int text = m.ascent() + std::max(m.descent(), m.underlinePos() + m.lineWidth());
        // Two pixels of room above and below the text, as the style's own margin.
        size.setHeight(std::max(size.height(), text + 4) + 1);
        return size + QSize(1, 0);
    }
};

// Texts all of one length (hashes, dates) chosen from thousands by length
// alone: allow for the widest of their characters in every place, since the
// widest such text may not be among those looked at.
int SameLengthAllowance(const GroupedListModel& model, int column,
                        const std::vector<std::pair<int, int>>& widest, AdvanceSum& advances) {
    if (widest.empty())
        return 0;
    int length = -1;
    qreal widestAdvance = 0;
    for (const auto& [estimate, row] : widest) {
        const QString text = model.Text(row, column);
        if (length >= 0 && text.size() != length)
            return 0;
        length = int(text.size());
        for (const QChar c : text)
            widestAdvance = std::max(widestAdvance, advances.Advance(c));
    }
    const int best = std::max_element(widest.begin(), widest.end())->first;
    return std::max(0, int(std::ceil(length * widestAdvance)) - best);
}

} // namespace

GroupedListView::GroupedListView(QWidget* parent)
    : QTreeView(parent), model_(new GroupedListModel(this)) {
    setModel(model_);
    setUniformRowHeights(true);
    setRootIsDecorated(false);
    setIndentation(0);
    setItemsExpandable(true);
    setExpandsOnDoubleClick(false);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTextElideMode(Qt::ElideRight);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);

    // After the view's own reset and insert handling: unfold every group the
    // user has not folded.
    connect(model_, &QAbstractItemModel::modelReset, this,
            [this] { ExpandShownGroups(0, model_->ShownGroupCount() - 1); });
    connect(model_, &QAbstractItemModel::headerDataChanged, this, &GroupedListView::RefitLater);
    connect(model_, &QAbstractItemModel::layoutChanged, this,
            [this] { ExpandShownGroups(0, model_->ShownGroupCount() - 1); });
    connect(model_, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex& under, int first, int last) {
                if (!under.isValid() && model_->GroupView())
                    ExpandShownGroups(first, last);
            });
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        model_->SetGroupCollapsed(model_->GroupOfIndex(index), false);
    });
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
        const int g = model_->GroupOfIndex(index);
        if (g < 0)
            return;
        if (model_->GroupAt(g).collapsible)
            model_->SetGroupCollapsed(g, true);
        else
            expand(index); // a group that cannot fold stays open, keys included
    });
}

void GroupedListView::SetFillColumnMargin(int margin) {
    fillMargin_ = margin;
    ApplyFillColumn();
}

void GroupedListView::SetSortable(bool on) {
    if (on && !isSortingEnabled())
        header()->setSortIndicator(-1, Qt::AscendingOrder); // no sort until a click
    setSortingEnabled(on);
}

void GroupedListView::SetGridLines(bool on) {
    gridLines_ = on;
    QAbstractItemDelegate* old = itemDelegate();
    setItemDelegate(on ? new GridDelegate(this) : new QStyledItemDelegate(this));
    if (old && old->parent() == this)
        old->deleteLater();
    viewport()->update();
}

void GroupedListView::SetColumnSamples(int column, const QStringList& samples) {
    samples_.insert(column, samples);
}

void GroupedListView::AutoSizeColumns() {
    fitted_ = true;
    if (fillMargin_ >= 0) {
        ApplyFillColumn();
        return;
    }
    for (int column = 0; column < model_->columnCount(); ++column)
        setColumnWidth(column, FittedWidth(column));
}

// The wider of the column's header and its widest texts. The candidates are
// ranked by an estimate of their width; only the best few are measured as
// the delegate draws them.
int GroupedListView::FittedWidth(int column) const {
    AdvanceSum advances(font());
    std::vector<std::pair<int, int>> widest; // (estimated width, row)
    const auto consider = [&](int row) {
        widest.emplace_back(advances.Width(model_->Text(row, column)), row);
    };
    const bool estimated = model_->RowCount() > kEstimatedRowsLimit;
    if (!estimated) {
        for (int row = 0; row < model_->RowCount(); ++row)
            consider(row);
    } else {
        for (const int row : model_->WidestRows(column, kCandidateRows))
            consider(row);
    }
    const int allowance = estimated ? SameLengthAllowance(*model_, column, widest, advances) : 0;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    int width = header()->isHidden() ? 0 : header()->sectionSizeHint(column);
    width = qMax(width, SamplesWidth(column, option));
    const size_t measured = std::min(widest.size(), size_t(kMeasuredRows));
    std::partial_sort(widest.begin(), widest.begin() + qsizetype(measured), widest.end(),
                      [](const auto& a, const auto& b) { return a.first > b.first; });
    for (size_t i = 0; i < measured; ++i) {
        const int row = widest[i].second;
        const QModelIndex at = model_->IndexOfRow(row, column);
        const int w = at.isValid()
                          ? itemDelegateForIndex(at)->sizeHint(option, at).width()
                          : fontMetrics().horizontalAdvance(model_->Text(row, column)) + 2 * margin;
        width = qMax(width, w + allowance);
    }
    return width;
}

// As a delegate sizes a cell of each sample, with a pixel for the grid.
int GroupedListView::SamplesWidth(int column, const QStyleOptionViewItem& option) const {
    int width = 0;
    for (const QString& text : samples_.value(column)) {
        QStyleOptionViewItem sample = option;
        sample.features |= QStyleOptionViewItem::HasDisplay;
        sample.text = text;
        const QSize size = style()->sizeFromContents(QStyle::CT_ItemViewItem, &sample, {}, this);
        width = qMax(width, size.width() + 1);
    }
    return width;
}

QBitArray GroupedListView::SelectionMask() const {
    QBitArray mask(model_->RowCount());
    if (!selectionModel())
        return mask;
    const QItemSelection selection = selectionModel()->selection();
    for (const QItemSelectionRange& range : selection) {
        if (!model_->GroupView()) {
            if (range.parent().isValid())
                continue;
            for (int p = range.top(); p <= range.bottom() && p < mask.size(); ++p)
                mask.setBit(model_->FlatRowAt(p));
            continue;
        }
        const int g = model_->GroupOfIndex(range.parent());
        if (g < 0)
            continue; // group headers are not rows
        const std::vector<int>& rows = model_->RowsOfGroup(g);
        for (int child = range.top(); child <= range.bottom() && child < int(rows.size()); ++child)
            mask.setBit(rows[size_t(child)]);
    }
    return mask;
}

QList<int> GroupedListView::SelectedRows() const {
    const QBitArray mask = SelectionMask();
    QList<int> rows;
    for (int r = 0; r < mask.size(); ++r)
        if (mask.testBit(r))
            rows.append(r);
    return rows;
}

bool GroupedListView::IsRowSelected(int row) const {
    const QModelIndex at = model_->IndexOfRow(row);
    return at.isValid() && selectionModel()->isSelected(at);
}

void GroupedListView::SetRowSelected(int row, bool selected) {
    const QModelIndex at = model_->IndexOfRow(row);
    if (!at.isValid())
        return;
    selectionModel()->select(
        at, (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                QItemSelectionModel::Rows);
}

void GroupedListView::SelectRows(const QBitArray& mask) {
    QItemSelection selection;
    const int lastColumn = model_->columnCount() - 1;
    // One range per run of selected siblings.
    auto addRuns = [&](const QModelIndex& parent, int count, auto rowAt) {
        int start = -1;
        for (int i = 0; i <= count; ++i) {
            const int r = i < count ? rowAt(i) : -1;
            const bool on = r >= 0 && r < mask.size() && mask.testBit(r);
            if (on && start < 0)
                start = i;
            if (!on && start >= 0) {
                selection.append(QItemSelectionRange(model_->index(start, 0, parent),
                                                     model_->index(i - 1, lastColumn, parent)));
                start = -1;
            }
        }
    };
    if (!model_->GroupView()) {
        addRuns(QModelIndex(), model_->RowCount(), [this](int i) { return model_->FlatRowAt(i); });
    } else {
        for (int slot = 0; slot < model_->ShownGroupCount(); ++slot) {
            const std::vector<int>& rows = model_->RowsOfGroup(model_->ShownGroupPosition(slot));
            addRuns(model_->index(slot, 0), int(rows.size()),
                    [&rows](int i) { return rows[size_t(i)]; });
        }
    }
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

void GroupedListView::SelectAllRows() {
    SelectRows(QBitArray(model_->RowCount(), true));
}

void GroupedListView::InvertRowSelection() {
    QBitArray mask = SelectionMask();
    mask = ~mask;
    SelectRows(mask);
}

void GroupedListView::ClearRowSelection() {
    selectionModel()->clearSelection();
}

QSize GroupedListView::CursorSize() {
    const QPixmap shape = QCursor(Qt::ArrowCursor).pixmap();
    if (!shape.isNull())
        return shape.deviceIndependentSize().toSize();
    bool ok = false;
    const int size = qEnvironmentVariableIntValue("XCURSOR_SIZE", &ok);
    if (ok && size > 0)
        return QSize(size, size);
    return QSize(32, 32); // the common default cursor size
}

void GroupedListView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    const int g = model_->GroupOfIndex(index);
    if (g >= 0) {
        DrawGroupHeader(painter, option, index, model_->GroupAt(g));
        return;
    }
    QTreeView::drawRow(painter, option, index);
    if (gridLines_)
        DrawGridLines(painter, option);
}

void GroupedListView::DrawGridLines(QPainter* painter, const QStyleOptionViewItem& option) const {
    painter->save();
    painter->setPen(option.palette.color(QPalette::Midlight));
    const QRect& r = option.rect;
    painter->drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    for (int column = 0; column < header()->count(); ++column) {
        const int x = header()->sectionViewportPosition(column) + header()->sectionSize(column) - 1;
        painter->drawLine(x, r.top(), x, r.bottom());
    }
    painter->restore();
}

// Across the whole width: the fold arrow, the header in bold and a line to
// the right edge.
void GroupedListView::DrawGroupHeader(QPainter* painter, const QStyleOptionViewItem& option,
                                      const QModelIndex& index,
                                      const GroupedListModel::Group& group) const {
    const QRect row(0, option.rect.y(), viewport()->width(), option.rect.height());
    painter->save();
    painter->fillRect(row, option.palette.base());
    int x = row.x() + 4;
    if (group.collapsible) {
        QStyleOption arrow;
        arrow.initFrom(this);
        arrow.rect = QRect(x, row.y(), 12, row.height());
        style()->drawPrimitive(isExpanded(index) ? QStyle::PE_IndicatorArrowDown
                                                 : QStyle::PE_IndicatorArrowRight,
                               &arrow, painter, this);
        x += 16;
    }
    QFont bold = option.font;
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    const QRect textRect(x, row.y(), qMax(0, row.right() - x - 4), row.height());
    const QString text = metrics.elidedText(group.header, Qt::ElideRight, textRect.width());
    painter->setFont(bold);
    painter->setPen(option.palette.color(QPalette::Link));
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, text);
    const int lineStart = x + metrics.horizontalAdvance(text) + 6;
    if (lineStart < row.right() - 4) {
        painter->setPen(option.palette.color(QPalette::Mid));
        const int y = row.center().y();
        painter->drawLine(lineStart, y, row.right() - 4, y);
    }
    if (hasFocus() && currentIndex() == index) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = row.adjusted(1, 1, -1, -1);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, this);
    }
    painter->restore();
}

bool GroupedListView::ToggleGroupAt(const QPoint& position) {
    const QModelIndex at = indexAt(position);
    const int g = model_->GroupOfIndex(at);
    if (g < 0)
        return false;
    if (model_->GroupAt(g).collapsible)
        setExpanded(at, !isExpanded(at));
    return true;
}

void GroupedListView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && ToggleGroupAt(event->position().toPoint())) {
        event->accept();
        return;
    }
    QTreeView::mousePressEvent(event);
}

void GroupedListView::mouseReleaseEvent(QMouseEvent* event) {
    QTreeView::mouseReleaseEvent(event);
    emit Clicked();
}

void GroupedListView::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second click of a double click folds or unfolds again, like any click.
    if (event->button() == Qt::LeftButton && ToggleGroupAt(event->position().toPoint())) {
        event->accept();
        return;
    }
    QTreeView::mouseDoubleClickEvent(event);
}

bool GroupedListView::viewportEvent(QEvent* event) {
    if (event->type() != QEvent::ToolTip || !tip_)
        return QTreeView::viewportEvent(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex at = indexAt(help->pos());
    const int row = model_->RowOfIndex(at);
    if (row < 0) {
        QToolTip::hideText();
        return true;
    }
    const QSize cursor = CursorSize();
    const QRect visual = visualRect(at);
    const QRect rowRect(0, visual.y(), viewport()->width(), visual.height());
    QToolTip::showText(QCursor::pos() + QPoint(cursor.width(), cursor.height()), TipOfRow(row),
                       viewport(), rowRect);
    return true;
}

void GroupedListView::resizeEvent(QResizeEvent* event) {
    QTreeView::resizeEvent(event);
    ApplyFillColumn();
}

// A group header spans the viewport, not its columns: moved sideways with the
// columns it would be drawn twice, so a sideways scroll redraws it all.
void GroupedListView::scrollContentsBy(int dx, int dy) {
    QTreeView::scrollContentsBy(dx, dy);
    if (dx != 0 && GroupView())
        viewport()->update();
}

void GroupedListView::showEvent(QShowEvent* event) {
    QTreeView::showEvent(event);
    if (!shownOnce_) {
        shownOnce_ = true;
        RefitLater();
    }
}

void GroupedListView::changeEvent(QEvent* event) {
    QTreeView::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        RefitLater();
}

// Once for a burst of changes (a language's headers come one by one).
void GroupedListView::RefitLater() {
    if (!fitted_ || refitPending_)
        return;
    refitPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            refitPending_ = false;
            AutoSizeColumns();
        },
        Qt::QueuedConnection);
}

void GroupedListView::ExpandShownGroups(int firstSlot, int lastSlot) {
    if (!model_->GroupView())
        return;
    for (int slot = firstSlot; slot <= lastSlot; ++slot) {
        if (!model_->GroupAt(model_->ShownGroupPosition(slot)).collapsed)
            expand(model_->index(slot, 0));
    }
}

void GroupedListView::ApplyFillColumn() {
    if (fillMargin_ < 0)
        return;
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    setColumnWidth(0, qMax(0, width() - scrollBar - fillMargin_));
}

void GroupedListView::SetPlaceholderText(const QString& text) {
    placeholder_ = text;
    viewport()->update();
}

void GroupedListView::paintEvent(QPaintEvent* event) {
    QTreeView::paintEvent(event);
    if (placeholder_.isEmpty() || model_->RowCount() > 0)
        return;
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::PlaceholderText));
    const int margin = fontMetrics().averageCharWidth() * 2;
    painter.drawText(viewport()->rect().adjusted(margin, margin, -margin, -margin),
                     Qt::AlignCenter | Qt::TextWordWrap, placeholder_);
}
