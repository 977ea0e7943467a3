#pragma once

#include "listkit/group_index.h"
#include "listkit/sort_order.h"
#include "platform/list_row_facts.h"

#include <QAbstractProxyModel>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QStringList>
#include <vector>

// Shows the rows of a flat source model (a table) as a report-style list that
// can gather them under group headers (the item list's languages, the files
// page's row states).
//
// The source gives each row its texts (DisplayRole, one column each), a group
// ID and a picture index into Images() through the roles set with
// SetSourceRoles. Only the columns with a header are shown; the source's other
// columns are still read through Text(). Rows keep the source's order; group
// view only gathers them under their groups.
//
// With group view on, the top level holds the groups that have rows, in the
// order they were added, each with its rows as children; a row whose group ID
// matches no group is not shown (but still counts as a row). With group view
// off the rows form one flat list.
//
// Source inserts and removals are passed on per group; rows that change group
// move in one layout change, with persistent indexes (the view's selection,
// its folded groups) carried along.
//
// Sorted by a column, the rows of each group (or of the flat list) are shown
// in that column's order instead: by the numbers the source gives through
// ListRowFacts, else by the texts in the locale's collation. Rows added or
// changed later take their places as the source tells of them, in one layout
// change.
//
// Which rows belong to which group is kept by a GroupIndex, the sorted order
// by a SortOrder; this class reads the source and tells the views.
class GroupedListModel : public QAbstractProxyModel {
    Q_OBJECT
public:
    struct Group {
        int id = 0;
        QString header;
        bool collapsible = false;
        bool collapsed = false;
    };

    explicit GroupedListModel(QObject* parent = nullptr);
    ~GroupedListModel() override;

    void setSourceModel(QAbstractItemModel* source) override;
    // The source's roles for a row's group ID and picture index (ints, read
    // from column 0); -1 for none (every row in group 0, no pictures).
    void SetSourceRoles(int groupRole, int imageRole);

    // Columns: one per header label.
    void SetHeaderLabels(const QStringList& labels);
    void SetHeaderLabel(int column, const QString& label);
    void SetColumnAlignment(int column, Qt::Alignment alignment);

    void SetImages(const QList<QIcon>& images);
    const QList<QIcon>& Images() const { return images_; }

    // Groups. Replacing or clearing them resets the model; the first group
    // with an ID wins when IDs repeat.
    void SetGroups(std::vector<Group> groups);
    void AddGroup(int id, const QString& header, bool collapsible);
    void ClearGroups() { SetGroups({}); }
    int GroupCount() const { return int(groups_.size()); }
    const Group& GroupAt(int position) const { return groups_[size_t(position)]; }
    int GroupPositionOf(int id) const { return index_.PositionOf(id); }
    void SetGroupHeader(int position, const QString& header);
    // Remembered so that a refill keeps a folded group folded.
    void SetGroupCollapsed(int position, bool collapsed);

    bool GroupView() const { return groupView_; }
    // A layout change: selected rows stay selected.
    void SetGroupView(bool on);

    // Sorts by `column` (-1: the source's order). A layout change: selected
    // rows stay selected. The source's texts are read from two threads at
    // once while a column is sorted by them.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    int SortColumn() const { return order_.Column(); }

    // The source's rows, by their position in the source.
    int RowCount() const { return index_.RowCount(); }
    QString Text(int row, int column) const;
    int Image(int row) const;
    int RowGroup(int row) const;

    // The source row shown at `position` of the flat list.
    int FlatRowAt(int position) const { return order_.RowAt(position); }

    // Mapping between source rows and indexes. A row that is not shown has
    // no index; a group header has no row.
    QModelIndex IndexOfRow(int row, int column = 0) const;
    int RowOfIndex(const QModelIndex& index) const;
    bool IsGroupIndex(const QModelIndex& index) const;
    int GroupOfIndex(const QModelIndex& index) const; // group position, or -1
    QModelIndex IndexOfGroup(int position) const;     // invalid when not shown

    // The shown groups (group view) in display order, and each one's rows in
    // display order.
    int ShownGroupCount() const { return index_.ShownCount(); }
    int ShownGroupPosition(int slot) const { return index_.ShownGroup(slot); }
    const std::vector<int>& RowsOfGroup(int position) const { return index_.Members(position); }

    // Up to `count` rows whose texts in `column` are the longest, for sizing
    // the column without measuring every row.
    std::vector<int> WidestRows(int column, int count) const;

    // QAbstractProxyModel
    QModelIndex mapToSource(const QModelIndex& proxy) const override;
    QModelIndex mapFromSource(const QModelIndex& source) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    QModelIndex sibling(int row, int column, const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    // The persistent indexes before a layout change, each as a source row
    // (or a group) and a column, to find them again after it.
    struct Place {
        int row = -1;   // source row, or -1 for a group header
        int group = -1; // group position of a header
        int column = 0;
    };
    struct LayoutChange {
        QModelIndexList from;
        QList<Place> places;
    };

    void SourceReset();
    void SourceRowsInserted(int first, int last);
    void SourceRowsAboutToBeRemoved(int first, int last);
    void SourceRowsRemoved(int first, int last);
    void SourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                           const QList<int>& roles);
    void EmitRowRuns(int first, int last, int lastColumn);
    void MoveRows(const GroupIndex::Moves& moves, bool reorder, int first, int last);

    // Sorted: new rows are shown at the end, then placed; removed rows leave
    // the places they held.
    void SortedRowsAboutToBeRemoved(int first, int last);
    void SortedRowsRemoved(int first, int last);
    void PlaceNewRows(int firstNew);

    bool Sorted() const { return order_.Sorted(); }
    // The flat list's length; sorted, rows leave it one run at a time while
    // the source removes them.
    int FlatCount() const { return Sorted() ? order_.Count() : RowCount(); }
    // Each group's rows are kept in the shown order.
    void UseShownOrder();

    LayoutChange BeginLayoutChange();
    void EndLayoutChange(const LayoutChange& change);

    int SourceGroupId(int row) const;
    GroupIndex::GroupIdOf GroupIds() const;
    void ResetRows(int count);
    void RebuildGroups();
    void RebuildMembers() { index_.RebuildMembers(order_.Rows()); }
    int SlotOf(int groupPosition) const;

    const ListRowFacts* facts_ = nullptr;
    int groupRole_ = -1;
    int imageRole_ = -1;
    QStringList headers_;
    QHash<int, Qt::Alignment> alignments_;
    QList<QIcon> images_;

    std::vector<Group> groups_;
    bool groupView_ = false;
    GroupIndex index_;
    SortOrder order_;
    // Rows leaving between the source's two removal signals, and whether
    // they leave by a reset (too scattered in the shown order).
    int removingFirst_ = -1;
    bool removingByReset_ = false;
};
