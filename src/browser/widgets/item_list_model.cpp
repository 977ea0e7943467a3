/*
 * Serves a filtered item list to a view. SetRows takes over a vector of rows, and each row's key
 * leads back into the table, where data looks up the text when asked. TextLength and SortNumber
 * work from the same keys but give plain numbers, so measuring and sorting form no row text. The
 * placeholder key is tested before each table lookup, since it is no index.
 */
#include "browser/widgets/item_list_model.h"

#include "browser/item_texts.h"

#include <bit>
#include <limits>

namespace {

// A double's bits as a number in the same order as the doubles.
qint64 OrderedBits(double value) {
    const auto bits = std::bit_cast<qint64>(value);
    // Among negative doubles a larger magnitude has larger bits, so all but the sign bit are
    // flipped to reverse them: -0.0 becomes -1, just below 0.0 at 0.
    return bits >= 0 ? bits : bits ^ std::numeric_limits<qint64>::max();
}

int DigitCount(qint64 value) {
    int digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}

} // namespace

// Only a reference is kept, so the table must outlive the model.
ItemListModel::ItemListModel(const ItemTable& table, QObject* parent)
    : QAbstractTableModel(parent), table_(table) {}

void ItemListModel::SetRows(std::vector<Row> rows, const QString& placeholder) {
    beginResetModel();
    rows_ = std::move(rows);
    placeholder_ = placeholder;
    endResetModel();
}

int ItemListModel::rowCount(const QModelIndex& parent) const {
    // Rows have no children, so a valid parent has none to count.
    return parent.isValid() ? 0 : int(rows_.size());
}

int ItemListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ItemColumnCount;
}

QVariant ItemListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    const Row& row = rows_[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return RowText(row.key, index.column());
    case Group:
        return row.lcid;
    case Image:
        return int(row.image);
    default:
        return QVariant();
    }
}

QString ItemListModel::RowText(qint32 key, int column) const {
    if (key == kPlaceholderKey)
        return column == ColName ? placeholder_ : QString();
    return ItemRowText(table_.Item(key), column);
}

int ItemListModel::TextLength(int row, int column) const {
    const qint32 key = rows_[size_t(row)].key;
    if (key == kPlaceholderKey)
        return column == ColName ? int(placeholder_.size()) : 0;
    const ItemEntry& e = table_.At(key);
    switch (column) {
    case ColName:
        return e.nameLength;
    case ColFileName:
        return e.fileLength;
    case ColFileSize: {
        const int digits = DigitCount(e.size);
        // A separator goes before each further group of three digits: 1234567 has 7 digits and 6 /
        // 3 = 2 separators, 9 in all.
        return digits + (digits - 1) / 3;
    }
    case ColSHA1:
        return e.sha1Length;
    case ColISOCRC:
        return e.crcLength;
    case ColDatePosted:
        return 19; // every date has the same shape
    default:
        return 0;
    }
}

bool ItemListModel::SortsByNumber(int column) const {
    return column >= 0 && column < kVisibleItemColumns;
}

qint64 ItemListModel::SortNumber(int row, int column) const {
    const qint32 key = rows_[size_t(row)].key;
    if (key == kPlaceholderKey)
        return 0;
    if (column == ColFileSize)
        return table_.At(key).size;
    if (column == ColDatePosted) // by the date itself: forming a million texts takes seconds
        return OrderedBits(table_.Item(key).DatePosted());
    // Ranks are indexed by the item's key, not its row, so filtering leaves them usable.
    return table_.TextRanks(column)[size_t(key)];
}
