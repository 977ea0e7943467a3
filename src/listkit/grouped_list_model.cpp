/*
 * Shows a flat source model either as a flat list or as a tree of two levels, group headers with
 * their rows beneath. Signals of the source are turned into signals of this model, and every
 * change of structure sits between a begin and an end call. IndexOfRow and RowOfIndex translate
 * between source rows and indexes, and the mapping and data functions go through them. Texts,
 * image numbers and group IDs are read from the source on demand, while headers, groups, icons and
 * alignments are held here.
 */
#include "listkit/grouped_list_model.h"

#include "platform/display_format.h"

#include <QFont>
#include <algorithm>

namespace {

// Internal id of an index: 0 for a top-level entry (a group header in group
// view, a row in the flat list), group position + 1 for a row under a group.
constexpr quintptr kTopLevel = 0;

} // namespace

GroupedListModel::GroupedListModel(QObject* parent)
    : QAbstractProxyModel(parent),
      order_([this](int row, int column) { return Text(row, column); }) {
    // One blank header keeps the model at one column before any labels are set; with no columns,
    // no index would be valid.
    headers_ = QStringList{QString()};
}

GroupedListModel::~GroupedListModel() = default;

void GroupedListModel::setSourceModel(QAbstractItemModel* source) {
    // Drops every connection to the old source, whose signals would otherwise go on changing this
    // model.
    if (sourceModel())
        disconnect(sourceModel(), nullptr, this, nullptr);
    beginResetModel();
    QAbstractProxyModel::setSourceModel(source);
    // Null when the source does not also implement ListRowFacts; group IDs and text lengths then
    // come through data().
    facts_ = dynamic_cast<const ListRowFacts*>(source);
    order_.SetFacts(facts_);
    if (source) {
        connect(source, &QAbstractItemModel::modelAboutToBeReset, this,
                &GroupedListModel::beginResetModel);
        connect(source, &QAbstractItemModel::modelReset, this, &GroupedListModel::SourceReset);
        // The sources are flat lists that do not sort: a layout change of
        // theirs is shown as a reset.
        connect(source, &QAbstractItemModel::layoutAboutToBeChanged, this,
                &GroupedListModel::beginResetModel);
        connect(source, &QAbstractItemModel::layoutChanged, this, &GroupedListModel::SourceReset);
        // Flat insertions must be announced before the source grows: with 10 rows sorted, 3 new
        // ones are announced as 10..12, otherwise at their source positions. Nothing is announced
        // in group view, since a new row's group ID cannot be read before the row exists.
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
        connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                [this](const QModelIndex&, int first, int last) {
                    SourceRowsAboutToBeRemoved(first, last);
                });
        connect(
            source, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex&, int first, int last) { SourceRowsRemoved(first, last); });
        connect(source, &QAbstractItemModel::dataChanged, this,
                &GroupedListModel::SourceDataChanged);
        // When destroyed is emitted, the derived part of the source is already gone, so facts_
        // would dangle. It is cleared and the rows are emptied before endResetModel lets views
        // read again.
        connect(source, &QObject::destroyed, this, [this] {
            beginResetModel();
            facts_ = nullptr;
            order_.SetFacts(nullptr);
            ResetRows(0);
            RebuildMembers();
            endResetModel();
        });
    }
    ResetRows(source ? source->rowCount() : 0);
    RebuildGroups();
    endResetModel();
}

// A negative role turns its feature off: without a group role every row has group ID 0, without an
// image role no row has an icon.
void GroupedListModel::SetSourceRoles(int groupRole, int imageRole) {
    beginResetModel();
    groupRole_ = groupRole;
    imageRole_ = imageRole;
    RebuildGroups();
    endResetModel();
}

void GroupedListModel::SetHeaderLabels(const QStringList& labels) {
    const QStringList wanted = labels.isEmpty() ? QStringList{QString()} : labels;
    // With the same number of columns only the header has to be redrawn; a different number
    // changes the model's shape and needs a reset.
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
    // No signal is sent, so a view picks the alignment up when it next asks for it.
    alignments_.insert(column, alignment);
}

void GroupedListModel::SetImages(const QList<QIcon>& images) {
    images_ = images;
    if (RowCount() > 0) {
        // No row moves, so existing indexes stay right; the pair of signals only makes views lay
        // out and read the rows again.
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
    // Works on a copy and hands the full list to SetGroups, so each call resets the model; to set
    // many groups, pass them to SetGroups together.
    std::vector<Group> groups = groups_;
    groups.push_back(Group{id, header, collapsible, false});
    SetGroups(std::move(groups));
}

void GroupedListModel::SetGroupHeader(int position, const QString& header) {
    if (position < 0 || position >= GroupCount())
        return;
    groups_[size_t(position)].header = header;
    // A group without rows has no index: its new header is stored and seen once the group is
    // shown.
    const QModelIndex at = IndexOfGroup(position);
    if (at.isValid())
        emit dataChanged(at, at, {Qt::DisplayRole});
}

void GroupedListModel::SetGroupCollapsed(int position, bool collapsed) {
    // Only recorded with the group; no signal is sent and the rows beneath stay in the model.
    if (position >= 0 && position < GroupCount())
        groups_[size_t(position)].collapsed = collapsed;
}

void GroupedListModel::SetGroupView(bool on) {
    if (on == groupView_)
        return;
    // groupView_ decides how every index is built and read, so it may change only between these
    // two calls.
    const LayoutChange change = BeginLayoutChange();
    groupView_ = on;
    EndLayoutChange(change);
}

QString GroupedListModel::Text(int row, int column) const {
    if (row < 0 || row >= RowCount() || !sourceModel())
        return QString();
    // The text as the source gives it; data() adds the bidi isolation for display, so sorting and
    // measuring do not see it.
    return sourceModel()->index(row, column).data().toString();
}

int GroupedListModel::Image(int row) const {
    if (imageRole_ < 0 || row < 0 || row >= RowCount())
        return -1;
    const QVariant image = sourceModel()->index(row, 0).data(imageRole_);
    // An invalid value has to be caught here, because toInt would turn it into 0, a real image
    // number.
    return image.isValid() ? image.toInt() : -1;
}

int GroupedListModel::RowGroup(int row) const {
    return row < 0 || row >= RowCount() ? -1 : SourceGroupId(row);
}

int GroupedListModel::SourceGroupId(int row) const {
    if (groupRole_ < 0)
        return 0;
    // Expects a row in range and a source that is set; RowGroup does the range check for outside
    // callers. facts_ answers without a QVariant for each row.
    return facts_ ? facts_->GroupId(row) : sourceModel()->index(row, 0).data(groupRole_).toInt();
}

GroupIndex::GroupIdOf GroupedListModel::GroupIds() const {
    return [this](int row) { return SourceGroupId(row); };
}

QModelIndex GroupedListModel::IndexOfRow(int row, int column) const {
    if (row < 0 || row >= RowCount() || column < 0 || column >= columnCount())
        return QModelIndex();
    // In the flat list an index's row is the place shown, not the source row, hence the rank.
    if (!groupView_)
        return createIndex(order_.Rank(row), column, kTopLevel);
    const int child = index_.ChildOf(row);
    // A row whose group ID matches no group is not shown in group view and has no index there.
    if (child < 0)
        return QModelIndex();
    // The fifth row of the group at position 2 gets row 4 and internal id 3. The added 1 keeps
    // position 0 apart from kTopLevel.
    return createIndex(child, column, quintptr(index_.GroupOf(row)) + 1);
}

int GroupedListModel::RowOfIndex(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this)
        return -1;
    // The bounds are checked here and below because a view may still hold an index from before
    // rows were removed.
    if (!groupView_)
        return index.row() < FlatCount() ? FlatRowAt(index.row()) : -1;
    if (index.internalId() == kTopLevel)
        return -1;
    const std::vector<int>& members = RowsOfGroup(int(index.internalId() - 1));
    return index.row() < int(members.size()) ? members[size_t(index.row())] : -1;
}

bool GroupedListModel::IsGroupIndex(const QModelIndex& index) const {
    return index.isValid() && index.model() == this && groupView_ &&
           index.internalId() == kTopLevel;
}

int GroupedListModel::GroupOfIndex(const QModelIndex& index) const {
    // A header's row is its slot among the shown groups; with group 1 empty, slot 1 stands for
    // position 2.
    if (!IsGroupIndex(index) || index.row() >= ShownGroupCount())
        return -1;
    return ShownGroupPosition(index.row());
}

QModelIndex GroupedListModel::IndexOfGroup(int position) const {
    const int slot = SlotOf(position);
    return slot < 0 ? QModelIndex() : createIndex(slot, 0, kTopLevel);
}

std::vector<int> GroupedListModel::WidestRows(int column, int count) const {
    // Never holds more than `count` entries, so one pass suffices without sorting all rows. For
    // count 2 and lengths 3, 7, 5, row 0 is pushed out by row 2 and the result is rows 2, 1, the
    // longest last.
    std::vector<std::pair<int, int>> best; // (length, row), shortest first
    for (int r = 0; r < RowCount() && count > 0; ++r) {
        const int length = facts_ ? facts_->TextLength(r, column) : int(Text(r, column).size());
        // A row only as long as the shortest one kept is skipped, so the earlier row wins a tie.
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
    // Group headers have no counterpart in the source and map to an invalid index, as do stale
    // rows.
    return row < 0 ? QModelIndex() : sourceModel()->index(row, proxy.column());
}

QModelIndex GroupedListModel::mapFromSource(const QModelIndex& source) const {
    return source.isValid() ? IndexOfRow(source.row(), source.column()) : QModelIndex();
}

QModelIndex GroupedListModel::index(int row, int column, const QModelIndex& parent) const {
    // hasIndex checks against rowCount and columnCount, so below this line parent.row() is a valid
    // slot.
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    if (!parent.isValid())
        return createIndex(row, column, kTopLevel);
    // Stores the group's position rather than its slot: slots shift when another group gains its
    // first row or loses its last.
    return createIndex(row, column, quintptr(ShownGroupPosition(parent.row())) + 1);
}

QModelIndex GroupedListModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || !groupView_ || child.internalId() == kTopLevel)
        return QModelIndex();
    // The slot is looked up anew each time, and the parent is in column 0, the one column that has
    // children.
    return IndexOfGroup(int(child.internalId() - 1));
}

QModelIndex GroupedListModel::sibling(int row, int column, const QModelIndex& at) const {
    return index(row, column, parent(at));
}

int GroupedListModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid())
        return groupView_ ? ShownGroupCount() : FlatCount();
    // Rows under a group, and header cells beyond column 0, have no children and fall through to
    // 0.
    if (IsGroupIndex(parent) && parent.column() == 0 && parent.row() < ShownGroupCount())
        return int(RowsOfGroup(ShownGroupPosition(parent.row())).size());
    return 0;
}

int GroupedListModel::columnCount(const QModelIndex&) const {
    return int(headers_.size());
}

bool GroupedListModel::hasChildren(const QModelIndex& parent) const {
    // Answered from this model's own tree, since a group header has no source index to ask about.
    return rowCount(parent) > 0;
}

QVariant GroupedListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return QVariant();
    if (IsGroupIndex(index)) {
        // The header text belongs to column 0; the other cells of a header line stay empty.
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
        // An image number beyond the icon list gives no icon rather than reading past its end.
        return image >= 0 && image < images_.size() ? QVariant(images_[image]) : QVariant();
    }
    case Qt::TextAlignmentRole: {
        const auto at = alignments_.constFind(index.column());
        if (at != alignments_.constEnd())
            return int(*at | Qt::AlignVCenter); // an int, as every delegate reads it
        return QVariant();
    }
    // Other roles of the source are not passed on; a caller that needs them goes through
    // mapToSource.
    default:
        return QVariant();
    }
}

QVariant GroupedListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= headers_.size())
        return QVariant();
    if (role == Qt::DisplayRole)
        return headers_[section];
    // A column without an alignment of its own falls through to an invalid value, which leaves the
    // choice to the view.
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
    // Headers cannot be selected, so a selection holds nothing but rows.
    if (IsGroupIndex(index))
        return Qt::ItemIsEnabled;
    // ItemNeverHasChildren lets a view skip asking each row for children.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}
