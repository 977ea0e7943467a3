#include "platform/widgets/grouped_list_model.h"

#include "platform/display_format.h"

#include <QFont>
#include <algorithm>

namespace {

// Internal id of an index: 0 for a top-level entry (a group header in group
// view, a row in the flat list), group position + 1 for a row under a group.
constexpr quintptr kTopLevel = 0;

// Above this many rows changing group at once, the groups' row lists are
// rebuilt in one pass rather than edited row by row.
constexpr size_t kMovesRebuildFrom = 64;

} // namespace

GroupedListModel::GroupedListModel(QObject* parent) : QAbstractProxyModel(parent) {
    headers_ = QStringList{QString()};
}

void GroupedListModel::setSourceModel(QAbstractItemModel* source) {
    if (sourceModel())
        disconnect(sourceModel(), nullptr, this, nullptr);
    beginResetModel();
    QAbstractProxyModel::setSourceModel(source);
    facts_ = dynamic_cast<const ListRowFacts*>(source);
    if (source) {
        connect(source, &QAbstractItemModel::modelAboutToBeReset, this,
                &GroupedListModel::beginResetModel);
        connect(source, &QAbstractItemModel::modelReset, this, &GroupedListModel::SourceReset);
        // The sources are flat lists that do not sort: a layout change of
        // theirs is shown as a reset.
        connect(source, &QAbstractItemModel::layoutAboutToBeChanged, this,
                &GroupedListModel::beginResetModel);
        connect(source, &QAbstractItemModel::layoutChanged, this, &GroupedListModel::SourceReset);
        connect(source, &QAbstractItemModel::rowsAboutToBeInserted, this,
                [this](const QModelIndex&, int first, int last) {
                    if (!groupView_)
                        beginInsertRows(QModelIndex(), first, last);
                });
        connect(
            source, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { SourceRowsInserted(first, last); });
        connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                [this](const QModelIndex&, int first, int last) {
                    SourceRowsAboutToBeRemoved(first, last);
                });
        connect(
            source, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex&, int first, int last) { SourceRowsRemoved(first, last); });
        connect(source, &QAbstractItemModel::dataChanged, this,
                &GroupedListModel::SourceDataChanged);
        connect(source, &QObject::destroyed, this, [this] {
            beginResetModel();
            facts_ = nullptr;
            rowGroup_.clear();
            RebuildMembers();
            endResetModel();
        });
    }
    rowGroup_.assign(size_t(source ? source->rowCount() : 0), -1);
    RebuildGroups();
    endResetModel();
}

void GroupedListModel::SetSourceRoles(int groupRole, int imageRole) {
    beginResetModel();
    groupRole_ = groupRole;
    imageRole_ = imageRole;
    RebuildGroups();
    endResetModel();
}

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

void GroupedListModel::SetImages(const QList<QIcon>& images) {
    images_ = images;
    if (!rowGroup_.empty()) {
        emit layoutAboutToBeChanged();
        emit layoutChanged();
    }
}

void GroupedListModel::SetGroups(std::vector<Group> groups) {
    beginResetModel();
    groups_ = std::move(groups);
    RebuildGroups();
    endResetModel();
}

void GroupedListModel::AddGroup(int id, const QString& header, bool collapsible) {
    std::vector<Group> groups = groups_;
    groups.push_back(Group{id, header, collapsible, false});
    SetGroups(std::move(groups));
}

void GroupedListModel::SetGroupHeader(int position, const QString& header) {
    if (position < 0 || position >= GroupCount())
        return;
    groups_[size_t(position)].header = header;
    const QModelIndex at = IndexOfGroup(position);
    if (at.isValid())
        emit dataChanged(at, at, {Qt::DisplayRole});
}

void GroupedListModel::SetGroupCollapsed(int position, bool collapsed) {
    if (position >= 0 && position < GroupCount())
        groups_[size_t(position)].collapsed = collapsed;
}

void GroupedListModel::SetGroupView(bool on) {
    if (on == groupView_)
        return;
    const LayoutChange change = BeginLayoutChange();
    groupView_ = on;
    EndLayoutChange(change);
}

QString GroupedListModel::Text(int row, int column) const {
    if (row < 0 || row >= RowCount() || !sourceModel())
        return QString();
    return sourceModel()->index(row, column).data().toString();
}

int GroupedListModel::Image(int row) const {
    if (imageRole_ < 0 || row < 0 || row >= RowCount())
        return -1;
    const QVariant image = sourceModel()->index(row, 0).data(imageRole_);
    return image.isValid() ? image.toInt() : -1;
}

int GroupedListModel::RowGroup(int row) const {
    return row < 0 || row >= RowCount() ? -1 : SourceGroupId(row);
}

int GroupedListModel::SourceGroupId(int row) const {
    if (groupRole_ < 0)
        return 0;
    return facts_ ? facts_->GroupId(row) : sourceModel()->index(row, 0).data(groupRole_).toInt();
}

QModelIndex GroupedListModel::IndexOfRow(int row, int column) const {
    if (row < 0 || row >= RowCount() || column < 0 || column >= columnCount())
        return QModelIndex();
    if (!groupView_)
        return createIndex(row, column, kTopLevel);
    const int g = rowGroup_[size_t(row)];
    if (g < 0)
        return QModelIndex();
    const std::vector<int>& members = members_[size_t(g)];
    const auto at = std::lower_bound(members.begin(), members.end(), row);
    return createIndex(int(at - members.begin()), column, quintptr(g) + 1);
}

int GroupedListModel::RowOfIndex(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this)
        return -1;
    if (!groupView_)
        return index.row() < RowCount() ? index.row() : -1;
    if (index.internalId() == kTopLevel)
        return -1;
    const std::vector<int>& members = members_[size_t(index.internalId() - 1)];
    return index.row() < int(members.size()) ? members[size_t(index.row())] : -1;
}

bool GroupedListModel::IsGroupIndex(const QModelIndex& index) const {
    return index.isValid() && index.model() == this && groupView_ &&
           index.internalId() == kTopLevel;
}

int GroupedListModel::GroupOfIndex(const QModelIndex& index) const {
    if (!IsGroupIndex(index) || index.row() >= ShownGroupCount())
        return -1;
    return shown_[size_t(index.row())];
}

QModelIndex GroupedListModel::IndexOfGroup(int position) const {
    const int slot = SlotOf(position);
    return slot < 0 ? QModelIndex() : createIndex(slot, 0, kTopLevel);
}

std::vector<int> GroupedListModel::WidestRows(int column, int count) const {
    std::vector<std::pair<int, int>> best; // (length, row), shortest first
    for (int r = 0; r < RowCount() && count > 0; ++r) {
        const int length = facts_ ? facts_->TextLength(r, column) : int(Text(r, column).size());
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

QModelIndex GroupedListModel::mapToSource(const QModelIndex& proxy) const {
    const int row = RowOfIndex(proxy);
    return row < 0 ? QModelIndex() : sourceModel()->index(row, proxy.column());
}

QModelIndex GroupedListModel::mapFromSource(const QModelIndex& source) const {
    return source.isValid() ? IndexOfRow(source.row(), source.column()) : QModelIndex();
}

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

QModelIndex GroupedListModel::sibling(int row, int column, const QModelIndex& at) const {
    return index(row, column, parent(at));
}

int GroupedListModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid())
        return groupView_ ? ShownGroupCount() : RowCount();
    if (IsGroupIndex(parent) && parent.column() == 0 && parent.row() < ShownGroupCount())
        return int(members_[size_t(shown_[size_t(parent.row())])].size());
    return 0;
}

int GroupedListModel::columnCount(const QModelIndex&) const {
    return int(headers_.size());
}

bool GroupedListModel::hasChildren(const QModelIndex& parent) const {
    return rowCount(parent) > 0;
}

QVariant GroupedListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return QVariant();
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

Qt::ItemFlags GroupedListModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    if (IsGroupIndex(index))
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

void GroupedListModel::SourceReset() {
    rowGroup_.assign(size_t(sourceModel()->rowCount()), -1);
    RebuildGroups();
    endResetModel();
}

// The new rows are neighbours in the source, so within each group they are
// neighbours too: one insertion per group.
void GroupedListModel::SourceRowsInserted(int first, int last) {
    const int count = last - first + 1;
    for (std::vector<int>& members : members_)
        for (auto r = std::lower_bound(members.begin(), members.end(), first); r != members.end();
             ++r)
            *r += count;
    rowGroup_.insert(rowGroup_.begin() + first, size_t(count), -1);
    std::vector<std::vector<int>> added(groups_.size());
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
        const auto at = std::lower_bound(members.begin(), members.end(), first);
        const int child = int(at - members.begin());
        if (!groupView_) {
            members.insert(at, added[g].begin(), added[g].end());
            if (members.size() == added[g].size())
                RebuildShown();
        } else if (members.empty()) {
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
}

// The leaving rows are neighbours in the source, so within each group they
// are neighbours too: one removal per group, the whole group when it empties.
void GroupedListModel::SourceRowsAboutToBeRemoved(int first, int last) {
    removingFirst_ = first;
    if (!groupView_)
        beginRemoveRows(QModelIndex(), first, last);
    for (int g = GroupCount() - 1; g >= 0; --g) {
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
    const int count = last - first + 1;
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
    if (!topLeft.isValid() || topLeft.parent().isValid())
        return;
    const int first = topLeft.row();
    const int last = std::min(bottomRight.row(), RowCount() - 1);
    std::vector<std::pair<int, int>> moves; // (row, new group position)
    if (groupRole_ >= 0 && (roles.isEmpty() || roles.contains(groupRole_))) {
        for (int r = first; r <= last; ++r) {
            const int g = groupPositions_.value(SourceGroupId(r), -1);
            if (g != rowGroup_[size_t(r)])
                moves.emplace_back(r, g);
        }
    }
    if (!moves.empty()) {
        MoveRows(moves);
        if (groupView_)
            return; // the layout change redraws every row
    }
    const int lastColumn = std::min(bottomRight.column(), columnCount() - 1);
    if (topLeft.column() <= lastColumn)
        EmitRowRuns(first, last, lastColumn);
}

// One signal per group: the changed rows are neighbours within it.
void GroupedListModel::EmitRowRuns(int first, int last, int lastColumn) {
    if (!groupView_) {
        emit dataChanged(index(first, 0), index(last, lastColumn));
        return;
    }
    for (int slot = 0; slot < ShownGroupCount(); ++slot) {
        const std::vector<int>& members = members_[size_t(shown_[size_t(slot)])];
        const auto from = std::lower_bound(members.begin(), members.end(), first);
        const auto to = std::upper_bound(from, members.end(), last);
        if (from == to)
            continue;
        const QModelIndex group = index(slot, 0);
        emit dataChanged(index(int(from - members.begin()), 0, group),
                         index(int(to - members.begin()) - 1, lastColumn, group));
    }
}

void GroupedListModel::MoveRows(const std::vector<std::pair<int, int>>& moves) {
    LayoutChange change;
    if (groupView_)
        change = BeginLayoutChange();
    if (moves.size() >= kMovesRebuildFrom) {
        for (const auto& [row, g] : moves)
            rowGroup_[size_t(row)] = g;
        RebuildMembers();
    } else {
        for (const auto& [row, g] : moves) {
            if (const int old = rowGroup_[size_t(row)]; old >= 0) {
                std::vector<int>& members = members_[size_t(old)];
                members.erase(std::lower_bound(members.begin(), members.end(), row));
            }
            rowGroup_[size_t(row)] = g;
            if (g >= 0) {
                std::vector<int>& members = members_[size_t(g)];
                members.insert(std::lower_bound(members.begin(), members.end(), row), row);
            }
        }
        RebuildShown();
    }
    if (groupView_)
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

void GroupedListModel::RebuildGroups() {
    groupPositions_.clear();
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

void GroupedListModel::RebuildMembers() {
    members_.assign(groups_.size(), {});
    for (size_t r = 0; r < rowGroup_.size(); ++r)
        if (rowGroup_[r] >= 0)
            members_[size_t(rowGroup_[r])].push_back(int(r));
    RebuildShown();
}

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

int GroupedListModel::SlotOf(int groupPosition) const {
    if (!groupView_ || groupPosition < 0 || groupPosition >= int(slots_.size()))
        return -1;
    return slots_[size_t(groupPosition)];
}

int GroupedListModel::InsertSlotFor(int groupPosition) const {
    return int(std::lower_bound(shown_.begin(), shown_.end(), groupPosition) - shown_.begin());
}
