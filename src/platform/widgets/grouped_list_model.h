#pragma once

#include <QAbstractItemModel>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QStringList>
#include <functional>
#include <vector>

// The rows of a report-style list that can gather its rows under group
// headers (the item list's languages, the files page's row states).
//
// A row has a caption (column 0), sub-items (columns 1..), an image index and
// a group ID. Only the texts of columns with a header are shown; the others
// are kept for the owner to read back. Rows keep the order they were added in;
// group view only gathers them under their groups.
//
// With group view on, the top level holds the groups that have rows, in the
// order they were added, each with its rows as children; a row whose group ID
// matches no group is not shown (but still counts as a row). With group view
// off the rows form one flat list.
//
// Texts are either stored in the model (AddRow, small lists), supplied by the
// owner on demand by row key (SetRows with a TextFn), so that a list of 100,000
// rows is refilled by handing over one vector and resetting once and only the
// rows on screen ever have their texts formed, or read by row position from a
// list of the owner's that the rows follow one to one (SetRowTexts).
class GroupedListModel : public QAbstractItemModel {
    Q_OBJECT
public:
    // Texts of the row with this key; column 0 is the caption.
    using TextFn = std::function<QString(qint32 key, int column)>;
    // Texts by row position, for rows kept in step with the owner's own list.
    using RowTextFn = std::function<QString(int row, int column)>;
    // A cheap length estimate of a text, used to find the widest rows.
    using LengthFn = std::function<int(qint32 key, int column)>;

    struct Group {
        int id = 0;
        QString header;
        bool collapsible = false;
        bool collapsed = false;
    };

    struct Row {
        qint32 key = 0;
        qint32 group = 0;
        qint16 image = -1; // index into Images(), -1 none
    };

    explicit GroupedListModel(QObject* parent = nullptr);

    // Columns: one per header label; further texts of a row are hidden.
    void SetHeaderLabels(const QStringList& labels);
    void SetHeaderLabel(int column, const QString& label);
    void SetColumnAlignment(int column, Qt::Alignment alignment);

    void SetImages(const QList<QIcon>& images);
    const QList<QIcon>& Images() const { return images_; }

    // Groups. Replacing or clearing them resets the model; the first group
    // with an ID wins when IDs repeat.
    void SetGroups(std::vector<Group> groups);
    void AddGroup(int id, const QString& header, bool collapsible);
    void ClearGroups();
    int GroupCount() const { return int(groups_.size()); }
    const Group& GroupAt(int position) const { return groups_[size_t(position)]; }
    int GroupPositionOf(int id) const { return groupPositions_.value(id, -1); }
    void SetGroupHeader(int position, const QString& header);
    // Remembered so that a refill keeps a folded group folded.
    void SetGroupCollapsed(int position, bool collapsed);

    bool GroupView() const { return groupView_; }
    void SetGroupView(bool on);

    // Rows.
    int RowCount() const { return int(rows_.size()); }
    void Clear();
    void SetRows(std::vector<Row> rows, TextFn texts, LengthFn lengths = {});
    // Stored texts; `texts[i]` belongs to `rows[i]` (their keys are ignored).
    void SetRows(std::vector<Row> rows, std::vector<QStringList> texts);
    // Stored texts only. Returns the new row's position.
    int AddRow(const QStringList& texts, int image, int group);
    // From now on every row's texts are read through `texts` by position: the
    // owner adds rows with AddRow(image, group), refills with SetRows(rows),
    // removes with RemoveRow and tells of changed texts with RowTextsChanged.
    void SetRowTexts(RowTextFn texts);
    int AddRow(int image, int group);
    void SetRows(std::vector<Row> rows);
    void RowTextsChanged(int row);
    void RemoveRow(int row);
    void SetText(int row, int column, const QString& text);
    void SetImage(int row, int image);
    void SetRowGroup(int row, int group);

    QString Text(int row, int column) const;
    int Image(int row) const { return rows_[size_t(row)].image; }
    int RowGroup(int row) const { return rows_[size_t(row)].group; }
    qint32 Key(int row) const { return rows_[size_t(row)].key; }

    // Mapping between row positions and model indexes. A row that is not
    // shown has no index; a group header has no row.
    QModelIndex IndexOfRow(int row, int column = 0) const;
    int RowOfIndex(const QModelIndex& index) const;
    bool IsGroupIndex(const QModelIndex& index) const;
    int GroupOfIndex(const QModelIndex& index) const; // group position, or -1
    QModelIndex IndexOfGroup(int position) const;     // invalid when not shown

    // The shown groups (group view) in display order, and each one's rows.
    int ShownGroupCount() const { return int(shown_.size()); }
    int ShownGroupPosition(int slot) const { return shown_[size_t(slot)]; }
    const std::vector<int>& RowsOfGroup(int position) const { return members_[size_t(position)]; }

    // Up to `count` rows whose texts in `column` are the longest, for sizing
    // the column without measuring every row.
    std::vector<int> WidestRows(int column, int count) const;

    // QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void RebuildGroups();
    void RebuildShown();
    int SlotOf(int groupPosition) const;
    int InsertSlotFor(int groupPosition) const;
    void Attach(int row);
    void Detach(int row);
    int AppendRow(int image, int group);
    int TextLength(int row, int column) const;

    QStringList headers_;
    QHash<int, Qt::Alignment> alignments_;
    QList<QIcon> images_;

    std::vector<Group> groups_;
    QHash<int, int> groupPositions_;
    bool groupView_ = false;

    std::vector<Row> rows_;
    std::vector<QStringList> texts_; // stored mode: one per row
    TextFn textFn_;
    LengthFn lengthFn_;
    RowTextFn rowTextFn_;

    // Derived: each row's group position (-1 none), each group's rows in
    // order, and the groups that have rows in display order with their slots.
    std::vector<int> rowGroup_;
    std::vector<std::vector<int>> members_;
    std::vector<int> shown_;
    std::vector<int> slots_;
};
