#include "listkit/grouped_list_model.h"

#include <algorithm>

// How the proxy follows its source's changes and keeps its shown order.

namespace {

// Sorted, a removal is told as one signal per run of neighbours in the shown
// order; above this many runs, as a reset.
constexpr int kRemovalRunsLimit = 32;

} // namespace

void GroupedListModel::SourceReset() {
    ResetRows(sourceModel()->rowCount());
    RebuildGroups();
    endResetModel();
}

// The new rows are neighbours in the source, so within each group they are
// neighbours too: one insertion per group. Sorted, they are shown at the end
// first (their ranks come after every other row's, so each group's rows stay
// in rank order), then placed in one layout change.
void GroupedListModel::SourceRowsInserted(int first, int last) {
    const int before = RowCount();
    index_.InsertRows(first, last - first + 1);
    if (Sorted())
        order_.InsertRows(first, last);
    std::vector<std::vector<int>> added = index_.FileNewRows(first, last, GroupIds());
    for (int g = 0; g < int(added.size()); ++g) {
        const std::vector<int>& rows = added[size_t(g)];
        if (rows.empty())
            continue;
        const int at = index_.AddPlace(g, first);
        if (!groupView_) {
            index_.AddMembers(g, at, rows);
        } else if (RowsOfGroup(g).empty()) {
            const int slot = index_.InsertSlotFor(g);
            beginInsertRows(QModelIndex(), slot, slot);
            index_.AddMembers(g, at, rows);
            endInsertRows();
        } else {
            beginInsertRows(IndexOfGroup(g), at, at + int(rows.size()) - 1);
            index_.AddMembers(g, at, rows);
            endInsertRows();
        }
    }
    if (!groupView_)
        endInsertRows();
    if (Sorted())
        PlaceNewRows(before);
}

// The leaving rows are neighbours in the source, so within each group they
// are neighbours too: one removal per group, the whole group when it empties.
void GroupedListModel::SourceRowsAboutToBeRemoved(int first, int last) {
    removingFirst_ = first;
    if (Sorted()) {
        SortedRowsAboutToBeRemoved(first, last);
        return;
    }
    if (!groupView_)
        beginRemoveRows(QModelIndex(), first, last);
    for (int g = GroupCount() - 1; g >= 0; --g) {
        const auto [from, to] = index_.MemberRange(g, first, last);
        if (from == to)
            continue;
        if (!groupView_) {
            index_.EraseMembers(g, from, to);
        } else if (from == 0 && to == int(RowsOfGroup(g).size())) {
            const int slot = SlotOf(g);
            beginRemoveRows(QModelIndex(), slot, slot);
            index_.EraseMembers(g, from, to);
            endRemoveRows();
        } else {
            beginRemoveRows(IndexOfGroup(g), from, to - 1);
            index_.EraseMembers(g, from, to);
            endRemoveRows();
        }
    }
}

void GroupedListModel::SourceRowsRemoved(int first, int last) {
    Q_ASSERT(removingFirst_ == first);
    removingFirst_ = -1;
    if (Sorted()) {
        SortedRowsRemoved(first, last);
        return;
    }
    index_.RemoveRows(first, last);
    if (!groupView_)
        endRemoveRows();
}

void GroupedListModel::SourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                         const QList<int>& roles) {
    if (!topLeft.isValid() || topLeft.parent().isValid())
        return;
    const int first = topLeft.row();
    const int last = std::min(bottomRight.row(), RowCount() - 1);
    GroupIndex::Moves moves;
    if (groupRole_ >= 0 && (roles.isEmpty() || roles.contains(groupRole_))) {
        for (int r = first; r <= last; ++r) {
            const int g = index_.PositionOf(SourceGroupId(r));
            if (g != index_.GroupOf(r))
                moves.emplace_back(r, g);
        }
    }
    // Sorted by one of the changed columns: rows whose value changed may
    // belong elsewhere now.
    const bool valuesChanged = roles.isEmpty() || roles.contains(Qt::DisplayRole);
    const int sortColumn = order_.Column();
    const bool reorder = Sorted() && valuesChanged && topLeft.column() <= sortColumn &&
                         sortColumn <= bottomRight.column() && !order_.InOrder(first, last);
    if (!moves.empty() || reorder) {
        MoveRows(moves, reorder, first, last);
        if (groupView_)
            return; // the layout change redraws every row
    }
    const int lastColumn = std::min(bottomRight.column(), columnCount() - 1);
    if (topLeft.column() <= lastColumn)
        EmitRowRuns(first, last, lastColumn);
}

// One signal per group: the changed rows are neighbours within it.
// Sorted, the changed rows are scattered: one signal from the first to the
// last shown place they hold, in each group.
void GroupedListModel::EmitRowRuns(int first, int last, int lastColumn) {
    if (!groupView_ && !Sorted()) {
        emit dataChanged(index(first, 0), index(last, lastColumn));
        return;
    }
    if (!groupView_) {
        int low = RowCount(), high = -1;
        for (int r = first; r <= last; ++r) {
            low = std::min(low, order_.Rank(r));
            high = std::max(high, order_.Rank(r));
        }
        if (high >= 0)
            emit dataChanged(index(low, 0), index(high, lastColumn));
        return;
    }
    for (int slot = 0; slot < ShownGroupCount(); ++slot) {
        const int g = ShownGroupPosition(slot);
        int from = -1, to = -1;
        if (!Sorted()) {
            const auto [low, high] = index_.MemberRange(g, first, last);
            if (low != high) {
                from = low;
                to = high - 1;
            }
        } else {
            for (int r = first; r <= last; ++r) {
                if (index_.GroupOf(r) != g)
                    continue;
                const int child = index_.ChildOf(r);
                from = from < 0 ? child : std::min(from, child);
                to = std::max(to, child);
            }
        }
        if (from < 0)
            continue;
        const QModelIndex group = index(slot, 0);
        emit dataChanged(index(from, 0, group), index(to, lastColumn, group));
    }
}

void GroupedListModel::MoveRows(const GroupIndex::Moves& moves, bool reorder, int first, int last) {
    LayoutChange change;
    if (groupView_ || reorder)
        change = BeginLayoutChange();
    if (reorder) {
        index_.SetGroupsOf(moves);
        order_.Reorder(first, last, RowCount());
        RebuildMembers();
    } else {
        index_.MoveRows(moves, order_.Rows());
    }
    if (groupView_ || reorder)
        EndLayoutChange(change);
}

// Rows move between parents but never between columns, which the vertical
// hint tells the selection: it then keeps one index per selected row, not one
// per cell.
GroupedListModel::LayoutChange GroupedListModel::BeginLayoutChange() {
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    LayoutChange change;
    change.from = persistentIndexList();
    change.places.reserve(change.from.size());
    for (const QModelIndex& at : std::as_const(change.from))
        change.places.append(IsGroupIndex(at) ? Place{-1, GroupOfIndex(at), at.column()}
                                              : Place{RowOfIndex(at), -1, at.column()});
    return change;
}

void GroupedListModel::EndLayoutChange(const LayoutChange& change) {
    QModelIndexList to;
    to.reserve(change.places.size());
    for (const Place& place : change.places) {
        if (place.row >= 0)
            to.append(IndexOfRow(place.row, place.column));
        else if (const QModelIndex group = IndexOfGroup(place.group); group.isValid())
            to.append(index(group.row(), place.column));
        else
            to.append(QModelIndex());
    }
    changePersistentIndexList(change.from, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// The rows of a new source, none filed yet; sorted, in their order.
void GroupedListModel::ResetRows(int count) {
    index_.Reset(count);
    order_.Resort(count);
}

void GroupedListModel::RebuildGroups() {
    std::vector<int> ids;
    ids.reserve(groups_.size());
    for (const Group& group : groups_)
        ids.push_back(group.id);
    index_.SetGroupIds(ids);
    index_.FileRows(GroupIds(), order_.Rows());
}

int GroupedListModel::SlotOf(int groupPosition) const {
    return groupView_ ? index_.SlotOf(groupPosition) : -1;
}

void GroupedListModel::UseShownOrder() {
    if (Sorted())
        index_.SetRankOf([this](int row) { return order_.Rank(row); });
    else
        index_.SetRankOf({});
}

void GroupedListModel::sort(int column, Qt::SortOrder order) {
    if (column >= columnCount())
        column = -1;
    if (!order_.Changes(column, order))
        return;
    const LayoutChange change = BeginLayoutChange();
    order_.SortBy(column, order, RowCount());
    UseShownOrder();
    RebuildMembers();
    EndLayoutChange(change);
}

// The rows shown at the end from `firstNew` on move to their places.
void GroupedListModel::PlaceNewRows(int firstNew) {
    if (firstNew >= RowCount())
        return;
    const LayoutChange change = BeginLayoutChange();
    order_.PlaceNewRows(firstNew, RowCount());
    RebuildMembers();
    EndLayoutChange(change);
}

void GroupedListModel::SortedRowsAboutToBeRemoved(int first, int last) {
    // Each group's (or the flat list's) leaving places, last first, in runs
    // of neighbours.
    struct Run {
        int group = -1; // position, or -1 for the flat list
        int from = 0, to = 0;
    };
    std::vector<Run> runs;
    auto addRuns = [&runs](int group, std::vector<int> places) {
        std::sort(places.begin(), places.end(), std::greater<int>());
        for (const int place : places) {
            if (!runs.empty() && runs.back().group == group && runs.back().from == place + 1)
                runs.back().from = place;
            else
                runs.push_back(Run{group, place, place});
        }
    };
    if (!groupView_) {
        std::vector<int> places;
        for (int r = first; r <= last; ++r)
            places.push_back(order_.Rank(r));
        addRuns(-1, std::move(places));
    } else {
        std::vector<std::vector<int>> places(groups_.size());
        for (int r = first; r <= last; ++r)
            if (const int g = index_.GroupOf(r); g >= 0)
                places[size_t(g)].push_back(index_.ChildOf(r));
        for (int g = GroupCount() - 1; g >= 0; --g) {
            if (places[size_t(g)].size() == RowsOfGroup(g).size() && !places[size_t(g)].empty())
                runs.push_back(Run{g, -1, -1}); // the whole group
            else
                addRuns(g, std::move(places[size_t(g)]));
        }
    }
    removingByReset_ = int(runs.size()) > kRemovalRunsLimit;
    if (removingByReset_) {
        beginResetModel();
        return;
    }
    for (const Run& run : runs) {
        if (run.group < 0) {
            beginRemoveRows(QModelIndex(), run.from, run.to);
            order_.ErasePlaces(run.from, run.to);
            endRemoveRows();
        } else if (run.from < 0) {
            const int slot = SlotOf(run.group);
            beginRemoveRows(QModelIndex(), slot, slot);
            index_.EraseMembers(run.group, 0, int(RowsOfGroup(run.group).size()));
            endRemoveRows();
        } else {
            beginRemoveRows(IndexOfGroup(run.group), run.from, run.to);
            index_.EraseMembers(run.group, run.from, run.to + 1);
            endRemoveRows();
        }
    }
}

void GroupedListModel::SortedRowsRemoved(int first, int last) {
    order_.RemoveRows(first, last);
    index_.RemoveRows(first, last);
    if (removingByReset_) {
        removingByReset_ = false;
        RebuildMembers();
        endResetModel();
    }
}
