/*
 * Presents a flat source model either as a flat list or as group headers with rows beneath them,
 * sorted on request, while the source keeps its own order. rowGroup_ holds each source row's group
 * position, or -1 for none; members_ lists each group's rows in shown order. shown_ and slots_
 * translate between visible slots and group positions, as only groups with rows are visible. When
 * sorted, order_ maps shown place to source row and rank_ maps it back. Source signals arrive in
 * pairs, before and after a change, and both handlers of a pair must run to keep these lists and
 * the views in step.
 */
#include "platform/widgets/grouped_list_model.h"

#include "platform/display_format.h"
#include "platform/sorted_merge.h"
#include "platform/text_collation.h"

#include <QFont>
#include <algorithm>

namespace {

// Internal id of an index: 0 for a top-level entry (a group header in group
// view, a row in the flat list), group position + 1 for a row under a group.
constexpr quintptr kTopLevel = 0;

// Above this many rows changing group at once, the groups' row lists are
// rebuilt in one pass rather than edited row by row.
constexpr size_t kMovesRebuildFrom = 64;

// Sorted, a removal is told as one signal per run of neighbours in the shown
// order; above this many runs, as a reset.
constexpr int kRemovalRunsLimit = 32;

// Sorted, when more than one row in this many changes its value, the order
// is worked out again from scratch rather than row by row.
constexpr int kReorderAllFrom = 16;

} // namespace

// Starts with one blank label, since columnCount() is the number of labels and the model would
// otherwise have no column.
GroupedListModel::GroupedListModel(QObject* parent) : QAbstractProxyModel(parent) {
    headers_ = QStringList{QString()};
}

GroupedListModel::~GroupedListModel() = default;

// Swaps the source inside one reset. The old source is disconnected first, so that a late signal
// from it can't edit lists that now describe another model.
void GroupedListModel::setSourceModel(QAbstractItemModel* source) {
    if (sourceModel())
        disconnect(sourceModel(), nullptr, this, nullptr);
    beginResetModel();
    QAbstractProxyModel::setSourceModel(source);
    // Null when the source doesn't offer ListRowFacts; group ids, text lengths and sort values are
    // then read through data() and Text() instead.
    facts_ = dynamic_cast<const ListRowFacts*>(source);
    if (source) {
        // Only the opening half of the reset happens here; SourceReset() rebuilds the lists and
        // closes it once the source has its new content.
        connect(source, &QAbstractItemModel::modelAboutToBeReset, this,
                &GroupedListModel::beginResetModel);
        connect(source, &QAbstractItemModel::modelReset, this, &GroupedListModel::SourceReset);
        // The sources are flat lists that do not sort: a layout change of
        // theirs is shown as a reset.
        connect(source, &QAbstractItemModel::layoutAboutToBeChanged, this,
                &GroupedListModel::beginResetModel);
        connect(source, &QAbstractItemModel::layoutChanged, this, &GroupedListModel::SourceReset);
        // The flat list can announce new rows now, because their places are known from the numbers
        // alone. Group view has to wait for SourceRowsInserted(), as the source can't tell a row's
        // group before the row exists.
        connect(source, &QAbstractItemModel::rowsAboutToBeInserted, this,
                [this](const QModelIndex&, int first, int last) {
                    // Sorted, new rows are shown at the end first.
                    if (!groupView_ && Sorted())
                        beginInsertRows(QModelIndex(), RowCount(), RowCount() + last - first);
                    else if (!groupView_)
                        beginInsertRows(QModelIndex(), first, last);
                });
        connect(
            source, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { SourceRowsInserted(first, last); });
        // Handled before the source drops the rows, while their old numbers still match the lists
        // here.
        connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                [this](const QModelIndex&, int first, int last) {
                    SourceRowsAboutToBeRemoved(first, last);
                });
        connect(
            source, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex&, int first, int last) { SourceRowsRemoved(first, last); });
        connect(source, &QAbstractItemModel::dataChanged, this,
                &GroupedListModel::SourceDataChanged);
        // The rows are cleared before the lists are rebuilt, so the rebuild finds nothing to ask
        // of the dying source. RebuildMembers() is enough, as RebuildGroups() would be needed only
        // to read group ids again. The groups themselves stay, empty.
        connect(source, &QObject::destroyed, this, [this] {
            beginResetModel();
            facts_ = nullptr;
            rowGroup_.clear();
            OrderRows();
            RebuildMembers();
            endResetModel();
        });
    }
    // The three steps depend on each other: rowGroup_ gets its size first, OrderRows() then
    // settles the shown order, and RebuildGroups() fills each group by walking the rows in that
    // order.
    rowGroup_.assign(size_t(source ? source->rowCount() : 0), -1);
    OrderRows();
    RebuildGroups();
    endResetModel();
}

// A negative groupRole puts every row under id 0, and a negative imageRole means no row has an
// image. The sort order doesn't depend on either, so only the groups are read again.
void GroupedListModel::SetSourceRoles(int groupRole, int imageRole) {
    beginResetModel();
    groupRole_ = groupRole;
    imageRole_ = imageRole;
    RebuildGroups();
    endResetModel();
}

// An empty list becomes one blank label, so a column always remains. With the same number of
// labels the columns stand and a header signal will do; a different number changes columnCount()
// and needs a reset.
void GroupedListModel::SetHeaderLabels(const QStringList& labels) {
    const QStringList wanted = labels.isEmpty() ? QStringList{QString()} : labels;
    if (wanted.size() == headers_.size()) {
        headers_ = wanted;
        emit headerDataChanged(Qt::Horizontal, 0, int(headers_.size()) - 1);
        return;
    }
    beginResetModel();
    headers_ = wanted;
    endResetModel();
}

void GroupedListModel::SetHeaderLabel(int column, const QString& label) {
    if (column < 0 || column >= headers_.size())
        return;
    headers_[column] = label;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

void GroupedListModel::SetColumnAlignment(int column, Qt::Alignment alignment) {
    alignments_.insert(column, alignment);
}

// No index moves here; the bare pair of layout signals makes the views lay out and draw their rows
// again with the new icons.
void GroupedListModel::SetImages(const QList<QIcon>& images) {
    images_ = images;
    if (!rowGroup_.empty()) {
        emit layoutAboutToBeChanged();
        emit layoutChanged();
    }
}

// Replaces all groups in one reset and assigns every row anew. Positions in this vector are what
// rowGroup_, members_ and the internal ids refer to, so the vector mustn't change its order or
// size without such a rebuild.
void GroupedListModel::SetGroups(std::vector<Group> groups) {
    beginResetModel();
    groups_ = std::move(groups);
    RebuildGroups();
    endResetModel();
}

// Each call copies the groups and resets the model; for several groups, one call of SetGroups()
// does it in a single reset.
void GroupedListModel::AddGroup(int id, const QString& header, bool collapsible) {
    std::vector<Group> groups = groups_;
    groups.push_back(Group{id, header, collapsible, false});
    SetGroups(std::move(groups));
}

// The text is stored even when the group has no rows or the flat list is shown. IndexOfGroup() is
// invalid then, and there is nothing to redraw.
void GroupedListModel::SetGroupHeader(int position, const QString& header) {
    if (position < 0 || position >= GroupCount())
        return;
    groups_[size_t(position)].header = header;
    const QModelIndex at = IndexOfGroup(position);
    if (at.isValid())
        emit dataChanged(at, at, {Qt::DisplayRole});
}

// Only recorded in the group: no signal goes out, and rowCount() and the indexes are the same for
// a collapsed group as for an open one.
void GroupedListModel::SetGroupCollapsed(int position, bool collapsed) {
    if (position >= 0 && position < GroupCount())
        groups_[size_t(position)].collapsed = collapsed;
}

// The switch sits between the two halves of a layout change, because BeginLayoutChange() must read
// the old indexes by the old view's rules and EndLayoutChange() must build the new ones by the new
// view's. Selection and current row survive that way.
void GroupedListModel::SetGroupView(bool on) {
    if (on == groupView_)
        return;
    const LayoutChange change = BeginLayoutChange();
    groupView_ = on;
    EndLayoutChange(change);
}

// Takes a source row, not a shown place. Returns the plain text; the direction isolation is added
// in data(), so comparing and measuring work on the text as the source gives it.
QString GroupedListModel::Text(int row, int column) const {
    if (row < 0 || row >= RowCount() || !sourceModel())
        return QString();
    return sourceModel()->index(row, column).data().toString();
}

// The image number stored in the source's first column, or -1 for none; data() checks it against
// images_ before use.
int GroupedListModel::Image(int row) const {
    if (imageRole_ < 0 || row < 0 || row >= RowCount())
        return -1;
    const QVariant image = sourceModel()->index(row, 0).data(imageRole_);
    return image.isValid() ? image.toInt() : -1;
}

int GroupedListModel::RowGroup(int row) const {
    return row < 0 || row >= RowCount() ? -1 : SourceGroupId(row);
}

// The group's id, not its position; groupPositions_ turns one into the other. It doesn't check the
// row, so callers pass only rows the source has at that moment.
int GroupedListModel::SourceGroupId(int row) const {
    if (groupRole_ < 0)
        return 0;
    return facts_ ? facts_->GroupId(row) : sourceModel()->index(row, 0).data(groupRole_).toInt();
}

// In the flat list the index row is the rank. In group view it is the place within the group,
// found by binary search, which works only while members_ is kept in rank order. A row whose group
// is unknown has no index there.
QModelIndex GroupedListModel::IndexOfRow(int row, int column) const {
    if (row < 0 || row >= RowCount() || column < 0 || column >= columnCount())
        return QModelIndex();
    if (!groupView_)
        return createIndex(Rank(row), column, kTopLevel);
    const int g = rowGroup_[size_t(row)];
    if (g < 0)
        return QModelIndex();
    const std::vector<int>& members = members_[size_t(g)];
    const auto at = std::lower_bound(members.begin(), members.end(), row,
                                     [this](int a, int b) { return RankLess(a, b); });
    // The id carries the group's position and not its visible slot, so it stays right when other
    // groups appear or empty. A row under position 2 gets id 3; parent() takes the 1 off again and
    // looks up the slot.
    return createIndex(int(at - members.begin()), column, quintptr(g) + 1);
}

// The reverse of IndexOfRow(): the source row behind an index, or -1 for a group header, another
// model's index, or a place past the end of the list it points into.
int GroupedListModel::RowOfIndex(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this)
        return -1;
    if (!groupView_)
        return index.row() < FlatCount() ? FlatRowAt(index.row()) : -1;
    if (index.internalId() == kTopLevel)
        return -1;
    const std::vector<int>& members = members_[size_t(index.internalId() - 1)];
    return index.row() < int(members.size()) ? members[size_t(index.row())] : -1;
}

bool GroupedListModel::IsGroupIndex(const QModelIndex& index) const {
    return index.isValid() && index.model() == this && groupView_ &&
           index.internalId() == kTopLevel;
}

// Turns a header's visible slot into the group's position, which differ as soon as an earlier
// group is empty.
int GroupedListModel::GroupOfIndex(const QModelIndex& index) const {
    if (!IsGroupIndex(index) || index.row() >= ShownGroupCount())
        return -1;
    return shown_[size_t(index.row())];
}

QModelIndex GroupedListModel::IndexOfGroup(int position) const {
    const int slot = SlotOf(position);
    return slot < 0 ? QModelIndex() : createIndex(slot, 0, kTopLevel);
}

// Finds the `count` longest texts in one pass without sorting all rows, judging by length and not
// by pixels. With count 2 and lengths 5, 9, 7, 5, the list goes (5), (5, 9), then 7 pushes out the
// first 5, and the last 5 is skipped: rows 2 and 1 are returned, shortest first.
std::vector<int> GroupedListModel::WidestRows(int column, int count) const {
    std::vector<std::pair<int, int>> best; // (length, row), shortest first
    for (int r = 0; r < RowCount() && count > 0; ++r) {
        const int length = facts_ ? facts_->TextLength(r, column) : int(Text(r, column).size());
        // With the list full, a text no longer than its shortest entry can't enter, so of equal
        // lengths the earlier row stays.
        if (int(best.size()) == count && length <= best.front().first)
            continue;
        const std::pair<int, int> entry{length, r};
        best.insert(
            std::upper_bound(best.begin(), best.end(), entry,
                             [](const auto& a, const auto& b) { return a.first < b.first; }),
            entry);
        if (int(best.size()) > count)
            best.erase(best.begin());
    }
    std::vector<int> result;
    for (const auto& entry : best)
        result.push_back(entry.second);
    return result;
}

// Group headers have no row in the source and map to an invalid index.
QModelIndex GroupedListModel::mapToSource(const QModelIndex& proxy) const {
    const int row = RowOfIndex(proxy);
    return row < 0 ? QModelIndex() : sourceModel()->index(row, proxy.column());
}

QModelIndex GroupedListModel::mapFromSource(const QModelIndex& source) const {
    return source.isValid() ? IndexOfRow(source.row(), source.column()) : QModelIndex();
}

// hasIndex() checks the row and column against rowCount() and columnCount(), which makes the
// lookup in shown_ below valid for a parent that is a group header.
QModelIndex GroupedListModel::index(int row, int column, const QModelIndex& parent) const {
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    if (!parent.isValid())
        return createIndex(row, column, kTopLevel);
    return createIndex(row, column, quintptr(shown_[size_t(parent.row())]) + 1);
}

QModelIndex GroupedListModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || !groupView_ || child.internalId() == kTopLevel)
        return QModelIndex();
    return IndexOfGroup(int(child.internalId() - 1));
}

// Goes through this model's own parent(), since a neighbour in the proxy need not be a neighbour
// in the source.
QModelIndex GroupedListModel::sibling(int row, int column, const QModelIndex& at) const {
    return index(row, column, parent(at));
}

// At the top level, the visible groups or the flat rows; under a header's first column, that
// group's rows; under a row, nothing.
int GroupedListModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid())
        return groupView_ ? ShownGroupCount() : FlatCount();
    if (IsGroupIndex(parent) && parent.column() == 0 && parent.row() < ShownGroupCount())
        return int(members_[size_t(shown_[size_t(parent.row())])].size());
    return 0;
}

// Set by the labels and not by the source, so the labels decide how many of the source's columns
// are shown.
int GroupedListModel::columnCount(const QModelIndex&) const {
    return int(headers_.size());
}

bool GroupedListModel::hasChildren(const QModelIndex& parent) const {
    return rowCount(parent) > 0;
}

QVariant GroupedListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return QVariant();
    // A header carries its text in the first column only; its other columns stay empty.
    if (IsGroupIndex(index)) {
        if (index.column() != 0)
            return QVariant();
        if (role == Qt::DisplayRole)
            return BidiIsolated(groups_[size_t(GroupOfIndex(index))].header);
        if (role == Qt::FontRole) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return QVariant();
    }
    const int row = RowOfIndex(index);
    if (row < 0)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        // Isolated for display, so that text of one writing direction doesn't reorder what is
        // drawn next to it.
        return BidiIsolated(Text(row, index.column()));
    case Qt::DecorationRole: {
        const int image = index.column() == 0 ? Image(row) : -1;
        return image >= 0 && image < images_.size() ? QVariant(images_[image]) : QVariant();
    }
    case Qt::TextAlignmentRole: {
        const auto at = alignments_.constFind(index.column());
        if (at != alignments_.constEnd())
            return int(*at | Qt::AlignVCenter); // an int, as every delegate reads it
        return QVariant();
    }
    default:
        return QVariant();
    }
}

QVariant GroupedListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= headers_.size())
        return QVariant();
    if (role == Qt::DisplayRole)
        return headers_[section];
    if (role == Qt::TextAlignmentRole) {
        const auto at = alignments_.constFind(section);
        if (at != alignments_.constEnd())
            return int(*at | Qt::AlignVCenter); // an int, as every delegate reads it
    }
    return QVariant();
}

// Headers are enabled but can't be selected, so a selection holds only rows.
Qt::ItemFlags GroupedListModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    if (IsGroupIndex(index))
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

// Closes the reset that the source's modelAboutToBeReset or layoutAboutToBeChanged opened. Nothing
// from the old lists is kept, as row numbers may mean other rows now.
void GroupedListModel::SourceReset() {
    rowGroup_.assign(size_t(sourceModel()->rowCount()), -1);
    OrderRows();
    RebuildGroups();
    endResetModel();
}

// The new rows are neighbours in the source, so within each group they are
// neighbours too: one insertion per group. Sorted, they are shown at the end
// first (their ranks come after every other row's, so each group's rows stay
// in rank order), then placed in one layout change.
void GroupedListModel::SourceRowsInserted(int first, int last) {
    const int count = last - first + 1;
    const int before = RowCount();
    // Rows at or after the insertion have moved down by `count`. Unsorted lists ascend, so the
    // shift can start at the first such row; sorted ones are in rank order, and every entry has to
    // be looked at.
    for (std::vector<int>& members : members_) {
        auto r =
            Sorted() ? members.begin() : std::lower_bound(members.begin(), members.end(), first);
        for (; r != members.end(); ++r)
            *r += *r >= first ? count : 0;
    }
    rowGroup_.insert(rowGroup_.begin() + first, size_t(count), -1);
    // Existing rows keep their ranks and new ones take the next free. With order_ {2, 0, 1} and
    // one row inserted at 1, order_ becomes {3, 0, 2} and then {3, 0, 2, 1}, and rank_ goes from
    // {1, 2, 0} to {1, 3, 2, 0}.
    if (Sorted()) {
        for (int& r : order_)
            r += r >= first ? count : 0;
        rank_.insert(rank_.begin() + first, size_t(count), 0);
        for (int r = first; r <= last; ++r) {
            rank_[size_t(r)] = int(order_.size());
            order_.push_back(r);
        }
    }
    std::vector<std::vector<int>> added(groups_.size());
    // Remembers the last id looked up, as neighbours often share a group. It starts from id 0 and
    // that id's real position, so a first row with id 0 is right without a lookup.
    int lastId = 0;
    int lastPosition = groupPositions_.value(0, -1);
    for (int r = first; r <= last; ++r) {
        const int id = SourceGroupId(r);
        if (id != lastId) {
            lastId = id;
            lastPosition = groupPositions_.value(id, -1);
        }
        rowGroup_[size_t(r)] = lastPosition;
        if (lastPosition >= 0)
            added[size_t(lastPosition)].push_back(r);
    }
    for (size_t g = 0; g < added.size(); ++g) {
        if (added[g].empty())
            continue;
        std::vector<int>& members = members_[g];
        const auto at =
            Sorted() ? members.end() : std::lower_bound(members.begin(), members.end(), first);
        const int child = int(at - members.begin());
        // The flat list's insertion was opened before the source changed, so the groups are only
        // kept up to date here without signals. Equal sizes after the insert mean the group was
        // empty before and now belongs in shown_.
        if (!groupView_) {
            members.insert(at, added[g].begin(), added[g].end());
            if (members.size() == added[g].size())
                RebuildShown();
        } else if (members.empty()) {
            // A group that was empty has no header yet, so one top-level row is inserted, and its
            // children come with it. The slot is worked out before the rows go in, while shown_
            // still lacks the group.
            const int slot = InsertSlotFor(int(g));
            beginInsertRows(QModelIndex(), slot, slot);
            members = std::move(added[g]);
            RebuildShown();
            endInsertRows();
        } else {
            beginInsertRows(IndexOfGroup(int(g)), child, child + int(added[g].size()) - 1);
            members.insert(at, added[g].begin(), added[g].end());
            endInsertRows();
        }
    }
    if (!groupView_)
        endInsertRows();
    // Comes last, because the layout change in it may start only after the insertion has been
    // closed.
    if (Sorted())
        PlaceNewRows(before);
}

// The leaving rows are neighbours in the source, so within each group they
// are neighbours too: one removal per group, the whole group when it empties.
void GroupedListModel::SourceRowsAboutToBeRemoved(int first, int last) {
    // Kept until SourceRowsRemoved(), which asserts that it closes the same removal.
    removingFirst_ = first;
    if (Sorted()) {
        SortedRowsAboutToBeRemoved(first, last);
        return;
    }
    // This opens the flat list's removal, which SourceRowsRemoved() closes. In group view each
    // removal below is opened and closed at once, while the source still has the rows.
    if (!groupView_)
        beginRemoveRows(QModelIndex(), first, last);
    for (int g = GroupCount() - 1; g >= 0; --g) {
        // Unsorted, the list ascends by row, so the leaving rows lie between these two bounds. For
        // rows 3 to 5 and members {1, 3, 5, 8} that is places 1 to 2. Row numbers behind the gap
        // are lowered only in SourceRowsRemoved().
        std::vector<int>& members = members_[size_t(g)];
        const auto from = std::lower_bound(members.begin(), members.end(), first);
        const auto to = std::upper_bound(from, members.end(), last);
        if (from == to)
            continue;
        if (!groupView_) {
            members.erase(from, to);
        } else if (from == members.begin() && to == members.end()) {
            const int slot = SlotOf(g);
            beginRemoveRows(QModelIndex(), slot, slot);
            members.clear();
            RebuildShown();
            endRemoveRows();
        } else {
            beginRemoveRows(IndexOfGroup(g), int(from - members.begin()),
                            int(to - members.begin()) - 1);
            members.erase(from, to);
            endRemoveRows();
        }
    }
    if (!groupView_)
        RebuildShown();
}

void GroupedListModel::SourceRowsRemoved(int first, int last) {
    Q_ASSERT(removingFirst_ == first);
    removingFirst_ = -1;
    if (Sorted()) {
        SortedRowsRemoved(first, last);
        return;
    }
    const int count = last - first + 1;
    // The leaving rows are already out of members_, so every entry from `first` on stood behind
    // the gap and moves up by `count`.
    rowGroup_.erase(rowGroup_.begin() + first, rowGroup_.begin() + last + 1);
    for (std::vector<int>& members : members_)
        for (auto r = std::lower_bound(members.begin(), members.end(), first); r != members.end();
             ++r)
            *r -= count;
    if (!groupView_)
        endRemoveRows();
}

void GroupedListModel::SourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                         const QList<int>& roles) {
    // Only top-level cells count, as the source is a flat list.
    if (!topLeft.isValid() || topLeft.parent().isValid())
        return;
    const int first = topLeft.row();
    const int last = std::min(bottomRight.row(), RowCount() - 1);
    std::vector<std::pair<int, int>> moves; // (row, new group position)
    // An empty role list means anything may have changed, so groups are compared then too. Only
    // rows whose position really differs are moved.
    if (groupRole_ >= 0 && (roles.isEmpty() || roles.contains(groupRole_))) {
        for (int r = first; r <= last; ++r) {
            const int g = groupPositions_.value(SourceGroupId(r), -1);
            if (g != rowGroup_[size_t(r)])
                moves.emplace_back(r, g);
        }
    }
    // Sorted by one of the changed columns: rows whose value changed may
    // belong elsewhere now.
    const bool valuesChanged = roles.isEmpty() || roles.contains(Qt::DisplayRole);
    // InOrder() comes last in the condition, so its comparisons run only when the changed columns
    // include the sorted one. A changed value that leaves the row between its neighbours needs no
    // layout change.
    const bool reorder = Sorted() && valuesChanged && topLeft.column() <= sortColumn_ &&
                         sortColumn_ <= bottomRight.column() && !InOrder(first, last);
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
        // `high` stays -1 if there is no row to report. The span may take in unchanged rows
        // between the changed ones, which costs a redraw but no wrong content.
        int low = RowCount(), high = -1;
        for (int r = first; r <= last; ++r) {
            low = std::min(low, Rank(r));
            high = std::max(high, Rank(r));
        }
        if (high >= 0)
            emit dataChanged(index(low, 0), index(high, lastColumn));
        return;
    }
    for (int slot = 0; slot < ShownGroupCount(); ++slot) {
        const std::vector<int>& members = members_[size_t(shown_[size_t(slot)])];
        // Places within this group; -1 means none of the changed rows is in it, and no signal is
        // sent for it.
        int from = -1, to = -1;
        if (!Sorted()) {
            const auto low = std::lower_bound(members.begin(), members.end(), first);
            const auto high = std::upper_bound(low, members.end(), last);
            if (low != high) {
                from = int(low - members.begin());
                to = int(high - members.begin()) - 1;
            }
        } else {
            for (int r = first; r <= last; ++r) {
                if (rowGroup_[size_t(r)] != shown_[size_t(slot)])
                    continue;
                const QModelIndex at = IndexOfRow(r);
                from = from < 0 ? at.row() : std::min(from, at.row());
                to = std::max(to, at.row());
            }
        }
        if (from < 0)
            continue;
        const QModelIndex group = index(slot, 0);
        emit dataChanged(index(from, 0, group), index(to, lastColumn, group));
    }
}

void GroupedListModel::MoveRows(const std::vector<std::pair<int, int>>& moves, bool reorder,
                                int first, int last) {
    LayoutChange change;
    // The flat list without a new order shows nothing of a group change, so the lists are edited
    // without layout signals there.
    if (groupView_ || reorder)
        change = BeginLayoutChange();
    if (reorder) {
        // The groups are set before RebuildMembers(), which sorts rows into lists by rowGroup_.
        // Reorder() has to precede it too, as it fills those lists in the new shown order.
        for (const auto& [row, g] : moves)
            rowGroup_[size_t(row)] = g;
        Reorder(first, last);
        RebuildMembers();
    } else if (moves.size() >= kMovesRebuildFrom) {
        for (const auto& [row, g] : moves)
            rowGroup_[size_t(row)] = g;
        RebuildMembers();
    } else {
        // Ranks don't change in this branch, so binary search finds both the row's old place and
        // its new one. Position -1 on either side means the row was in no group or goes into none.
        for (const auto& [row, g] : moves) {
            const auto byRank = [this](int a, int b) { return RankLess(a, b); };
            if (const int old = rowGroup_[size_t(row)]; old >= 0) {
                std::vector<int>& members = members_[size_t(old)];
                members.erase(std::lower_bound(members.begin(), members.end(), row, byRank));
            }
            rowGroup_[size_t(row)] = g;
            if (g >= 0) {
                std::vector<int>& members = members_[size_t(g)];
                members.insert(std::lower_bound(members.begin(), members.end(), row, byRank), row);
            }
        }
        // Once for all moves, since groups may have emptied or gained their first row.
        RebuildShown();
    }
    if (groupView_ || reorder)
        EndLayoutChange(change);
}

// Rows move between parents but never between columns, which the vertical
// hint tells the selection: it then keeps one index per selected row, not one
// per cell.
GroupedListModel::LayoutChange GroupedListModel::BeginLayoutChange() {
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Each persistent index is noted as a source row, or as a group position for a header, with
    // its column. Those stay the same through the change, while index rows and internal ids don't.
    // The caller may touch the lists only after this returns.
    LayoutChange change;
    change.from = persistentIndexList();
    change.places.reserve(change.from.size());
    for (const QModelIndex& at : std::as_const(change.from))
        change.places.append(IsGroupIndex(at) ? Place{-1, GroupOfIndex(at), at.column()}
                                              : Place{RowOfIndex(at), -1, at.column()});
    return change;
}

// Turns the noted places back into indexes by the lists as they are now, so all edits must be done
// before. A header in the flat list, or a row without a group in group view, becomes an invalid
// index.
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

void GroupedListModel::RebuildGroups() {
    groupPositions_.clear();
    // Going backwards, an earlier group overwrites a later one with the same id.
    for (int g = int(groups_.size()) - 1; g >= 0; --g) // the first of equal IDs wins
        groupPositions_.insert(groups_[size_t(g)].id, g);
    // Rows often come in runs of one group; skip the hash lookup for those.
    int lastId = 0;
    int lastPosition = groupPositions_.value(0, -1);
    for (size_t r = 0; r < rowGroup_.size(); ++r) {
        const int id = SourceGroupId(int(r));
        if (id != lastId) {
            lastId = id;
            lastPosition = groupPositions_.value(id, -1);
        }
        rowGroup_[r] = lastPosition;
    }
    RebuildMembers();
}

// Fills the groups by walking the rows in shown order, which leaves every list in rank order
// without sorting it; IndexOfRow() and MoveRows() search on that. Rows at -1 enter no list and are
// seen only in the flat view.
void GroupedListModel::RebuildMembers() {
    members_.assign(groups_.size(), {});
    for (int position = 0; position < RowCount(); ++position) {
        const int r = FlatRowAt(position);
        if (rowGroup_[size_t(r)] >= 0)
            members_[size_t(rowGroup_[size_t(r)])].push_back(r);
    }
    RebuildShown();
}

// Has to follow every change that fills or empties a group. With three groups of which the middle
// one is empty, shown_ is {0, 2} and slots_ is {0, -1, 1}.
void GroupedListModel::RebuildShown() {
    shown_.clear();
    slots_.assign(groups_.size(), -1);
    for (size_t g = 0; g < groups_.size(); ++g) {
        if (!members_[g].empty()) {
            slots_[g] = int(shown_.size());
            shown_.push_back(int(g));
        }
    }
}

// -1 in the flat list, where headers don't exist, and for a group without rows.
int GroupedListModel::SlotOf(int groupPosition) const {
    if (!groupView_ || groupPosition < 0 || groupPosition >= int(slots_.size()))
        return -1;
    return slots_[size_t(groupPosition)];
}

// Where a group that isn't visible yet would stand; shown_ ascends, so with {0, 3} group 2 goes to
// slot 1.
int GroupedListModel::InsertSlotFor(int groupPosition) const {
    return int(std::lower_bound(shown_.begin(), shown_.end(), groupPosition) - shown_.begin());
}

// A column past the last counts as -1, which leaves the source's order. Asking for the present
// order again does nothing, and the direction makes no difference without a column.
void GroupedListModel::sort(int column, Qt::SortOrder order) {
    if (column >= columnCount())
        column = -1;
    if (column == sortColumn_ && (column < 0 || order == sortOrder_))
        return;
    const LayoutChange change = BeginLayoutChange();
    const bool reverse = column >= 0 && column == sortColumn_;
    sortColumn_ = column;
    sortOrder_ = order;
    if (reverse) {
        // Ties go by row, so the other way round is the same order reversed.
        std::reverse(order_.begin(), order_.end());
        Rerank();
    } else {
        OrderRows();
    }
    // The groups' lists follow the shown order, so they are refilled after it changes and before
    // the persistent indexes are worked out again.
    RebuildMembers();
    EndLayoutChange(change);
}

// Made at the first comparison of texts, so a list that never sorts by text doesn't pay for it.
const TextCollation& GroupedListModel::Collation() const {
    if (!collation_)
        collation_ = std::make_unique<TextCollation>();
    return *collation_;
}

// Compares source rows by the current column and direction. Equal values go by row number, so two
// different rows never count as equal. Swapping both rows for descending turns the ties round too:
// rows 2 and 5 with equal values stand as 2, 5 ascending and 5, 2 descending, which is what lets
// sort() simply reverse the order.
bool GroupedListModel::RowLess(int a, int b) const {
    if (sortOrder_ == Qt::DescendingOrder)
        std::swap(a, b);
    int c = 0;
    if (facts_ && facts_->SortsByNumber(sortColumn_)) {
        const qint64 x = facts_->SortNumber(a, sortColumn_);
        const qint64 y = facts_->SortNumber(b, sortColumn_);
        c = x < y ? -1 : x > y ? 1 : 0;
    } else {
        c = Collation().Compare(Text(a, sortColumn_), Text(b, sortColumn_));
    }
    return c != 0 ? c < 0 : a < b;
}

// Every row's place worked out from scratch: numbers sorted as they are,
// texts by their collation keys (see TextCollation::Order).
void GroupedListModel::OrderRows() {
    order_.clear();
    rank_.clear();
    // Unsorted, both lists stay empty and the source's row numbers serve as places.
    if (!Sorted())
        return;
    const int count = RowCount();
    if (facts_ && facts_->SortsByNumber(sortColumn_)) {
        // Pairs compare by number first and by row second, the same tie rule as RowLess(). The
        // values are fetched once per row and not at each comparison.
        std::vector<std::pair<qint64, int>> keyed(static_cast<size_t>(count));
        for (int r = 0; r < count; ++r)
            keyed[size_t(r)] = {facts_->SortNumber(r, sortColumn_), r};
        std::sort(keyed.begin(), keyed.end());
        order_.reserve(size_t(count));
        for (const auto& entry : keyed)
            order_.push_back(entry.second);
    } else {
        order_ = Collation().Order(count, [this](int row) { return Text(row, sortColumn_); });
    }
    if (sortOrder_ == Qt::DescendingOrder)
        std::reverse(order_.begin(), order_.end());
    Rerank();
}

// Makes rank_ the inverse of order_. order_ must hold each row from 0 up exactly once, or the row
// numbers would not fit as positions here.
void GroupedListModel::Rerank() {
    rank_.assign(order_.size(), 0);
    for (size_t position = 0; position < order_.size(); ++position)
        rank_[size_t(order_[position])] = int(position);
}

// Whether the rows first to last, whose values changed, still stand between
// their neighbours; the other rows kept theirs, so then the whole order holds.
bool GroupedListModel::InOrder(int first, int last) const {
    const int count = int(order_.size());
    // Uses rank_ as it was before the values changed. The first and last places have one neighbour
    // only.
    for (int r = first; r <= last; ++r) {
        const int at = rank_[size_t(r)];
        if (at > 0 && !RowLess(order_[size_t(at - 1)], r))
            return false;
        if (at + 1 < count && !RowLess(r, order_[size_t(at + 1)]))
            return false;
    }
    return true;
}

// The changed rows leave the order and go back in at their new places; many
// of them, and the whole order is worked out again.
void GroupedListModel::Reorder(int first, int last) {
    const int changed = last - first + 1;
    // With 1000 rows, 62 changed ones are still merged in (62 * 16 = 992), while 63 (1008) cause a
    // full sort.
    if (changed * kReorderAllFrom > RowCount()) {
        OrderRows();
        return;
    }
    std::vector<int> moving;
    moving.reserve(size_t(changed));
    for (int r = first; r <= last; ++r)
        moving.push_back(r);
    // What remains kept its values and so is still in order. The changed rows are sorted by
    // themselves, and then two ordered lists can be merged.
    std::erase_if(order_, [first, last](int r) { return r >= first && r <= last; });
    std::sort(moving.begin(), moving.end(), [this](int a, int b) { return RowLess(a, b); });
    order_ = MergeFewInto(order_, moving, [this](int a, int b) { return RowLess(a, b); });
    Rerank();
}

// The rows shown at the end from `firstNew` on move to their places.
void GroupedListModel::PlaceNewRows(int firstNew) {
    // Nothing was added, and order_ may be empty, so its last entry can't be read.
    if (firstNew >= RowCount())
        return;
    const LayoutChange change = BeginLayoutChange();
    // The new rows were appended in ascending order, so the entries at firstNew and at the back
    // are the lowest and highest new row. Both are read before the resize drops them.
    const int last = order_.back();
    const int first = order_[size_t(firstNew)]; // new rows are neighbours in the source
    order_.resize(size_t(firstNew));
    Reorder(first, last);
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
        // Descending, so that erasing one run leaves the places of those still to come valid.
        // Places 3, 7, 4 become 7, 4, 3 and give the runs 7 to 7 and 3 to 4.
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
            places.push_back(Rank(r));
        addRuns(-1, std::move(places));
    } else {
        std::vector<std::vector<int>> places(groups_.size());
        for (int r = first; r <= last; ++r)
            if (const int g = rowGroup_[size_t(r)]; g >= 0)
                places[size_t(g)].push_back(IndexOfRow(r).row());
        // A group losing all its rows is told as its header's removal. The check for an empty list
        // keeps groups that had no rows from the start out of the runs.
        for (int g = GroupCount() - 1; g >= 0; --g) {
            if (places[size_t(g)].size() == members_[size_t(g)].size() &&
                !places[size_t(g)].empty())
                runs.push_back(Run{g, -1, -1}); // the whole group
            else
                addRuns(g, std::move(places[size_t(g)]));
        }
    }
    // Counted over all groups together, so 33 runs make a reset. It is opened here, before the
    // source changes, and removingByReset_ tells SortedRowsRemoved() to close it.
    removingByReset_ = int(runs.size()) > kRemovalRunsLimit;
    if (removingByReset_) {
        beginResetModel();
        return;
    }
    for (const Run& run : runs) {
        if (run.group < 0) {
            beginRemoveRows(QModelIndex(), run.from, run.to);
            // Each list is edited between its own begin and end, so that the counts views read
            // after each signal match the rows they were told of.
            order_.erase(order_.begin() + run.from, order_.begin() + run.to + 1);
            endRemoveRows();
            continue;
        }
        std::vector<int>& members = members_[size_t(run.group)];
        if (run.from < 0) {
            // The slot is read afresh for each group and before the list is cleared, because
            // RebuildShown() gives an emptied group none.
            const int slot = SlotOf(run.group);
            beginRemoveRows(QModelIndex(), slot, slot);
            members.clear();
            RebuildShown();
            endRemoveRows();
            continue;
        }
        beginRemoveRows(IndexOfGroup(run.group), run.from, run.to);
        members.erase(members.begin() + run.from, members.begin() + run.to + 1);
        endRemoveRows();
    }
}

void GroupedListModel::SortedRowsRemoved(int first, int last) {
    const int count = last - first + 1;
    const auto leaving = [first, last](int r) { return r >= first && r <= last; };
    // Not every list was edited beforehand: the flat view left members_ alone, group view left
    // order_ alone, and a reset left both. Erasing the leaving rows again covers all three cases.
    std::erase_if(order_, leaving);
    // Rows behind the gap move up: with rows 2 to 3 gone, 5 becomes 3 and 1 stays.
    for (int& r : order_)
        r -= r > last ? count : 0;
    for (std::vector<int>& members : members_) {
        std::erase_if(members, leaving);
        for (int& r : members)
            r -= r > last ? count : 0;
    }
    rowGroup_.erase(rowGroup_.begin() + first, rowGroup_.begin() + last + 1);
    // Needs the renumbered order_, which is again a complete list of the remaining rows.
    Rerank();
    // The flag is cleared for the next removal, and the reset ends only when all lists fit the
    // smaller source. Without a reset the signals are already out, and shown_ only has to lose the
    // groups emptied in the flat view.
    if (removingByReset_) {
        removingByReset_ = false;
        RebuildMembers();
        endResetModel();
    } else {
        RebuildShown();
    }
}
