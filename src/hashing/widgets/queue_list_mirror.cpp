/*
 * Keeps the list view in step with the file queue, passing changes on in batches. The model reads
 * its texts straight from the queue by row number. Appended and changed rows wait for the timer
 * and Sync; until then a changed row shows the texts saved by RowChanging, which must therefore
 * run before the row is altered. Removals cannot wait, since they shift the positions the texts
 * are read by. Quietly wraps the model updates and carries the selection across them.
 */
#include "hashing/widgets/queue_list_mirror.h"

#include "platform/widgets/grouped_list_view.h"

#include <QItemSelectionModel>
#include <QScrollBar>
#include <algorithm>

namespace {

// Above these counts one model reset is cheaper than row-by-row signals.
constexpr int kRowRemovalsLimit = 32;
constexpr int kRowChangesLimit = 512;

} // namespace

QueueListMirror::QueueListMirror(const FileQueue& queue, GroupedListView* view, QObject* parent)
    : QObject(parent), queue_(queue), view_(view) {
    // The model reads the queue's own texts: row i of the model is row i of
    // the queue, so nothing is copied per row.
    view_->Model()->SetRowTexts([this](int row, int column) {
        // Once the queue has dropped rows, the model can still ask for the old last ones until
        // RowsRemoved has caught up.
        if (row >= queue_.Count())
            return QString();
        const QueueRow& shown = queue_.At(row);
        if (!shown_.isEmpty()) {
            const auto kept = shown_.constFind(shown.id);
            if (kept != shown_.constEnd())
                return kept->value(column);
        }
        return shown.Text(column);
    });
    timer_.setSingleShot(true);
    timer_.setInterval(kDelayMs);
    connect(&timer_, &QTimer::timeout, this, &QueueListMirror::Sync);
}

// A running timer is left alone: restarting it would let a steady stream of changes put Sync off
// without end.
void QueueListMirror::Schedule() {
    if (!timer_.isActive())
        timer_.start();
}

void QueueListMirror::RowAppended(int) {
    Schedule();
}

void QueueListMirror::RowChanging(int position) {
    if (position >= view_->Model()->RowCount())
        return; // not shown yet
    const QueueRow& row = queue_.At(position);
    if (shown_.contains(row.id))
        return; // keeps what it showed before its first change
    QStringList texts;
    const int columns = view_->Model()->columnCount();
    texts.reserve(columns);
    for (int column = 0; column < columns; ++column)
        texts << row.Text(column); // shared, not copied
    shown_.insert(row.id, texts);
}

void QueueListMirror::RowsChanged(const std::vector<int>& positions) {
    const int shown = view_->Model()->RowCount();
    // Marked by id, since removals may shift positions before Sync runs. Rows not shown yet need
    // no mark: Sync adds them with the state they have by then.
    for (const int p : positions)
        if (p < shown)
            dirty_.insert(queue_.At(p).id);
    if (dirty_.size() > kRowChangesLimit)
        rebuild_ = true;
    Schedule();
}

// The queue must have dropped the rows already, as Rebuild reads it, and the positions must be the
// old ones in ascending order for the binary searches.
void QueueListMirror::RowsRemoved(const std::vector<int>& positions) {
    GroupedListModel* model = view_->Model();
    const int shown = model->RowCount();
    const auto end = std::lower_bound(positions.begin(), positions.end(), shown);
    if (end == positions.begin())
        return; // only rows not shown yet
    // The new position of an old row, or -1 if it was removed: with 2 and 5 removed, 3 becomes 2,
    // 7 becomes 5 and 5 gives -1.
    const auto remap = [&positions](int old) {
        const auto at = std::lower_bound(positions.begin(), positions.end(), old);
        if (at != positions.end() && *at == old)
            return -1;
        return old - int(at - positions.begin());
    };
    Quietly(
        [&] {
            if (end - positions.begin() > kRowRemovalsLimit || rebuild_) {
                Rebuild();
                return;
            }
            // From the back, so that the positions still to be removed stay valid.
            for (auto p = end; p != positions.begin();)
                model->RemoveRow(*--p);
        },
        remap);
}

void QueueListMirror::Sync() {
    timer_.stop();
    GroupedListModel* model = view_->Model();
    const int shown = model->RowCount();
    if (!rebuild_ && dirty_.isEmpty() && shown == queue_.Count())
        return;
    Quietly(
        [&] {
            if (rebuild_) {
                Rebuild();
                return;
            }
            for (const quint64 id : std::as_const(dirty_)) {
                const int p = queue_.PositionOf(id);
                if (p >= 0 && p < shown)
                    UpdateRow(p);
            }
            dirty_.clear();
            shown_.clear();
            for (int p = shown; p < queue_.Count(); ++p) {
                const QueueRow& row = queue_.At(p);
                model->AddRow(int(row.state), GroupOfState(row.state));
            }
        },
        [](int old) { return old; });
}

// Sync runs first so that the change meets a model that matches the queue. The selection is put
// back by unchanged row numbers, so the change must not add, remove or reorder queue rows.
void QueueListMirror::RunQuietly(const std::function<void()>& change) {
    Sync();
    Quietly(change, [](int old) { return old; });
}

void QueueListMirror::Quietly(const std::function<void()>& change,
                              const std::function<int(int)>& remap) {
    const bool wasQuiet = quiet_;
    quiet_ = true;
    const QList<int> selected = view_->SelectedRows();
    const QModelIndex current = view_->currentIndex();
    const int currentRow = view_->Model()->RowOfIndex(current);
    change();
    QBitArray mask(view_->Model()->RowCount());
    int first = -1;
    for (const int old : selected) {
        const int now = remap(old);
        if (now >= 0 && now < mask.size()) {
            mask.setBit(now);
            if (first < 0)
                first = now;
        }
    }
    if (view_->SelectionMask() != mask)
        view_->SelectRows(mask);
    // The current row becomes the first selected row that survived, else its own new place, else
    // none: with 3 and 6 selected and 3 removed, it is 5.
    const int wantCurrent = first >= 0 ? first : (currentRow >= 0 ? remap(currentRow) : -1);
    const QModelIndex target =
        wantCurrent >= 0 ? view_->Model()->IndexOfRow(wantCurrent) : QModelIndex();
    if (view_->currentIndex() != target)
        view_->selectionModel()->setCurrentIndex(target, QItemSelectionModel::NoUpdate);
    quiet_ = wasQuiet;
}

// Pending marks and saved texts are dropped because every row is read afresh from the queue. Sync
// and RowsRemoved call this inside Quietly, which puts the selection back.
void QueueListMirror::Rebuild() {
    timer_.stop();
    dirty_.clear();
    shown_.clear();
    rebuild_ = false;
    const int scroll = view_->verticalScrollBar()->value();
    std::vector<GroupedListModel::Row> rows;
    rows.reserve(size_t(queue_.Count()));
    for (int p = 0; p < queue_.Count(); ++p) {
        const QueueRow& row = queue_.At(p);
        rows.push_back({p, GroupOfState(row.state), qint16(row.state)});
    }
    view_->Model()->SetRows(std::move(rows));
    // Lay out now so the list stays where the user had scrolled it.
    view_->doItemsLayout();
    view_->verticalScrollBar()->setValue(scroll);
}

void QueueListMirror::UpdateRow(int position) {
    GroupedListModel* model = view_->Model();
    const QueueRow& row = queue_.At(position);
    model->RowTextsChanged(position);
    model->SetImage(position, int(row.state));
    model->SetRowGroup(position, GroupOfState(row.state));
}
