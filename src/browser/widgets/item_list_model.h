#pragma once

#include "browser/item_table.h"
#include "listkit/grouped_list_model.h"

#include <QAbstractTableModel>
#include <vector>

// The rows of the item list: the items that passed the filter, by their index
// in the table, or one "No results" row. Texts are formed only for the rows
// a view asks for, so a list of a million rows is refilled by handing over
// one vector; their lengths are estimated from the table alone.
class ItemListModel : public QAbstractTableModel, public ListRowFacts {
    Q_OBJECT
public:
    // Read by the grouped list: the row's language (its group) and picture.
    enum Role : int { Group = Qt::UserRole + 1, Image = Qt::UserRole + 2 };
    // Key of the "No results" row; items use their table index.
    static constexpr qint32 kPlaceholderKey = -1;

    struct Row {
        qint32 key = 0;
        qint32 lcid = 0;
        qint16 image = -1;
    };

    ItemListModel(const ItemTable& table, QObject* parent = nullptr);

    // Replaces every row in one reset; `placeholder` is the caption of the
    // "No results" row, kept until the next refill.
    void SetRows(std::vector<Row> rows, const QString& placeholder = QString());
    qint32 Key(int row) const { return rows_[size_t(row)].key; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    int GroupId(int row) const override { return rows_[size_t(row)].lcid; }
    int TextLength(int row, int column) const override;
    // Sizes by their value, the other columns by the table's text ranks, so
    // that a refill of a sorted list sorts numbers.
    bool SortsByNumber(int column) const override;
    qint64 SortNumber(int row, int column) const override;

private:
    QString RowText(qint32 key, int column) const;

    const ItemTable& table_;
    std::vector<Row> rows_;
    QString placeholder_;
};
