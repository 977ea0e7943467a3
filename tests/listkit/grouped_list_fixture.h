#pragma once

#include "listkit/grouped_list_model.h"

#include <QStandardItemModel>
#include <QStringList>

// The rows the list kit's model and view tests show: a QStandardItemModel
// whose first cell holds each row's group ID and picture, and the model's
// three groups.
namespace listkit_test {

// What the model shows, read through the item-model interface: group headers
// with the captions of their rows, or the flat captions.
inline QString Shape(const GroupedListModel& m) {
    QStringList parts;
    for (int r = 0; r < m.rowCount(); ++r) {
        const QModelIndex top = m.index(r, 0);
        QString part = top.data().toString();
        if (m.GroupView()) {
            QStringList rows;
            for (int c = 0; c < m.rowCount(top); ++c)
                rows.append(m.index(c, 0, top).data().toString());
            part += "[" + rows.join(",") + "]";
        }
        parts.append(part);
    }
    return parts.join(" ");
}

inline void AddGroups(GroupedListModel& m) {
    m.AddGroup(1, "A", true);
    m.AddGroup(2, "B", true);
    m.AddGroup(3, "C", false);
}

// The source's roles for a row's group ID and picture.
constexpr int kGroupRole = Qt::UserRole + 1;
constexpr int kImageRole = Qt::UserRole + 2;

inline QList<QStandardItem*> Row(const QStringList& texts, int group = 0, int image = -1) {
    QList<QStandardItem*> cells;
    for (const QString& text : texts)
        cells.append(new QStandardItem(text));
    cells.front()->setData(group, kGroupRole);
    if (image >= 0)
        cells.front()->setData(image, kImageRole);
    return cells;
}

inline void SetGroup(QStandardItemModel& rows, int row, int group) {
    rows.setData(rows.index(row, 0), group, kGroupRole);
}

// Rows of texts that also tell their lengths, as the item list's rows do.
// Column 1 holds sizes with thousands separators, which sort by their value.
class MeasuredRows : public QStandardItemModel, public ListRowFacts {
public:
    int GroupId(int row) const override { return index(row, 0).data(kGroupRole).toInt(); }
    int TextLength(int row, int column) const override {
        return int(index(row, column).data().toString().size());
    }
    bool SortsByNumber(int column) const override { return column == 1; }
    qint64 SortNumber(int row, int column) const override {
        return index(row, column).data().toString().remove(',').toLongLong();
    }
};

// A model over `rows`, grouped by their group IDs, with the three groups.
inline void Attach(GroupedListModel& m, QStandardItemModel& rows) {
    AddGroups(m);
    m.SetSourceRoles(kGroupRole, kImageRole);
    m.setSourceModel(&rows);
}

} // namespace listkit_test
