#include "platform/widgets/grouped_list_model.h"

#include "platform/display_format.h"

#include <QFont>
#include <algorithm>

namespace {

// Internal id of an index: 0 for a top-level entry (a group header in group
// view, a row in the flat list), group position + 1 for a row under a group.
constexpr quintptr kTopLevel = 0;

// Without a length function, the widest rows are looked for among this many.
constexpr int kLengthSample = 2000;

} // namespace

GroupedListModel::GroupedListModel(QObject* parent) : QAbstractItemModel(parent) {
    headers_ = QStringList{QString()};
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
    if (!rows_.empty()) {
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
    beginResetModel();
    groups_.push_back(Group{id, header, collapsible, false});
    RebuildGroups();
    endResetModel();
}

void GroupedListModel::ClearGroups() {
    SetGroups({});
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
    beginResetModel();
    groupView_ = on;
    endResetModel();
}

void GroupedListModel::Clear() {
    beginResetModel();
    rows_.clear();
    texts_.clear();
    textFn_ = nullptr;
    lengthFn_ = nullptr;
    RebuildGroups();
    endResetModel();
}

void GroupedListModel::SetRows(std::vector<Row> rows, TextFn texts, LengthFn lengths) {
    beginResetModel();
    rows_ = std::move(rows);
    texts_.clear();
    textFn_ = std::move(texts);
    lengthFn_ = std::move(lengths);
    rowTextFn_ = nullptr;
    RebuildGroups();
    endResetModel();
}

void GroupedListModel::SetRows(std::vector<Row> rows, std::vector<QStringList> texts) {
    Q_ASSERT(rows.size() == texts.size());
    texts.resize(rows.size());
    beginResetModel();
    rows_ = std::move(rows);
    texts_ = std::move(texts);
    textFn_ = nullptr;
    lengthFn_ = nullptr;
    rowTextFn_ = nullptr;
    RebuildGroups();
    endResetModel();
}

int GroupedListModel::AddRow(const QStringList& texts, int image, int group) {
    Q_ASSERT(!textFn_ && !rowTextFn_);
    texts_.push_back(texts);
    return AppendRow(image, group);
}

void GroupedListModel::SetRowTexts(RowTextFn texts) {
    beginResetModel();
    rowTextFn_ = std::move(texts);
    texts_.clear();
    textFn_ = nullptr;
    lengthFn_ = nullptr;
    endResetModel();
}

int GroupedListModel::AddRow(int image, int group) {
    Q_ASSERT(rowTextFn_);
    return AppendRow(image, group);
}

void GroupedListModel::SetRows(std::vector<Row> rows) {
    Q_ASSERT(rowTextFn_);
    beginResetModel();
    rows_ = std::move(rows);
    RebuildGroups();
    endResetModel();
}

void GroupedListModel::RowTextsChanged(int row) {
    const QModelIndex first = IndexOfRow(row, 0);
    if (first.isValid())
        emit dataChanged(first, first.siblingAtColumn(columnCount() - 1), {Qt::DisplayRole});
}

int GroupedListModel::AppendRow(int image, int group) {
    const int row = RowCount();
    if (!groupView_)
        beginInsertRows(QModelIndex(), row, row);
    rows_.push_back(Row{row, group, qint16(image)});
    rowGroup_.push_back(-1);
    Attach(row);
    if (!groupView_)
        endInsertRows();
    return row;
}

void GroupedListModel::RemoveRow(int row) {
    if (row < 0 || row >= RowCount())
        return;
    if (!groupView_)
        beginRemoveRows(QModelIndex(), row, row);
    Detach(row);
    rows_.erase(rows_.begin() + row);
    if (!texts_.empty())
        texts_.erase(texts_.begin() + row);
    rowGroup_.erase(rowGroup_.begin() + row);
    for (std::vector<int>& members : members_)
        for (int& r : members)
            if (r > row)
                --r;
    if (!groupView_)
        endRemoveRows();
}

void GroupedListModel::SetText(int row, int column, const QString& text) {
    Q_ASSERT(!textFn_ && !rowTextFn_);
    if (row < 0 || row >= RowCount() || column < 0)
        return;
    QStringList& texts = texts_[size_t(row)];
    while (texts.size() <= column)
        texts.append(QString());
    texts[column] = text;
    if (column < columnCount()) {
        const QModelIndex at = IndexOfRow(row, column);
        if (at.isValid())
            emit dataChanged(at, at, {Qt::DisplayRole});
    }
}

void GroupedListModel::SetImage(int row, int image) {
    if (row < 0 || row >= RowCount() || rows_[size_t(row)].image == image)
        return;
    rows_[size_t(row)].image = qint16(image);
    const QModelIndex at = IndexOfRow(row, 0);
    if (at.isValid())
        emit dataChanged(at, at, {Qt::DecorationRole});
}

void GroupedListModel::SetRowGroup(int row, int group) {
    if (row < 0 || row >= RowCount() || rows_[size_t(row)].group == group)
        return;
    Detach(row);
    rows_[size_t(row)].group = group;
    Attach(row);
}

QString GroupedListModel::Text(int row, int column) const {
    if (row < 0 || row >= RowCount())
        return QString();
    if (rowTextFn_)
        return rowTextFn_(row, column);
    if (textFn_)
        return textFn_(rows_[size_t(row)].key, column);
    return texts_[size_t(row)].value(column);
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
    const int rows = textFn_ && !lengthFn_ ? std::min(RowCount(), kLengthSample) : RowCount();
    for (int r = 0; r < rows && count > 0; ++r) {
        const int length = TextLength(r, column);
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
        const int image = rows_[size_t(row)].image;
        if (index.column() == 0 && image >= 0 && image < images_.size())
            return images_[image];
        return QVariant();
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

void GroupedListModel::RebuildGroups() {
    groupPositions_.clear();
    for (int g = int(groups_.size()) - 1; g >= 0; --g) // the first of equal IDs wins
        groupPositions_.insert(groups_[size_t(g)].id, g);
    members_.assign(groups_.size(), {});
    rowGroup_.assign(rows_.size(), -1);
    // Rows often come in runs of one group; skip the hash lookup for those.
    int lastId = 0;
    int lastPosition = groupPositions_.value(0, -1);
    for (size_t r = 0; r < rows_.size(); ++r) {
        const int id = rows_[r].group;
        if (id != lastId) {
            lastId = id;
            lastPosition = groupPositions_.value(id, -1);
        }
        rowGroup_[r] = lastPosition;
        if (lastPosition >= 0)
            members_[size_t(lastPosition)].push_back(int(r));
    }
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

void GroupedListModel::Attach(int row) {
    const int g = groupPositions_.value(rows_[size_t(row)].group, -1);
    rowGroup_[size_t(row)] = g;
    if (g < 0)
        return;
    std::vector<int>& members = members_[size_t(g)];
    const auto at = std::lower_bound(members.begin(), members.end(), row);
    const int child = int(at - members.begin());
    if (!groupView_) {
        members.insert(at, row);
        if (members.size() == 1)
            RebuildShown();
        return;
    }
    if (members.empty()) {
        const int slot = InsertSlotFor(g);
        beginInsertRows(QModelIndex(), slot, slot);
        members.insert(at, row);
        RebuildShown();
        endInsertRows();
        return;
    }
    beginInsertRows(IndexOfGroup(g), child, child);
    members.insert(at, row);
    endInsertRows();
}

void GroupedListModel::Detach(int row) {
    const int g = rowGroup_[size_t(row)];
    if (g < 0)
        return;
    std::vector<int>& members = members_[size_t(g)];
    const auto at = std::lower_bound(members.begin(), members.end(), row);
    const int child = int(at - members.begin());
    if (!groupView_) {
        members.erase(at);
        if (members.empty())
            RebuildShown();
    } else if (members.size() == 1) {
        const int slot = SlotOf(g);
        beginRemoveRows(QModelIndex(), slot, slot);
        members.erase(at);
        RebuildShown();
        endRemoveRows();
    } else {
        beginRemoveRows(IndexOfGroup(g), child, child);
        members.erase(at);
        endRemoveRows();
    }
    rowGroup_[size_t(row)] = -1;
}

int GroupedListModel::TextLength(int row, int column) const {
    if (lengthFn_)
        return lengthFn_(rows_[size_t(row)].key, column);
    if (!textFn_ && !rowTextFn_)
        return int(texts_[size_t(row)].value(column).size());
    return int(Text(row, column).size());
}
