#pragma once

#include "listkit/grouped_list_model.h"

#include <QBitArray>
#include <QTreeView>
#include <functional>

// A read-only report view over a GroupedListModel: whole-row selection of
// several rows, group headers drawn across the whole width (a click folds a
// collapsible group), owner-supplied tips shown beside the mouse cursor.
// Rows are addressed by their position in the model, whatever order the
// group view shows them in, so the pages keep one row number per entry.
class GroupedListView : public QTreeView {
    Q_OBJECT
public:
    explicit GroupedListView(QWidget* parent = nullptr);

    GroupedListModel* Model() const { return model_; }

    // Keeps the selection of the rows that stay shown.
    void SetGroupView(bool on) { model_->SetGroupView(on); }
    bool GroupView() const { return model_->GroupView(); }

    // For a list with one column and no header: the column is kept as wide as
    // the list less the vertical scroll bar's width and `margin`; -1 turns it off.
    void SetFillColumnMargin(int margin);

    // A click on a column's header sorts the rows by it, within their groups;
    // another click reverses. Until the first click rows keep the source's
    // order.
    void SetSortable(bool on);

    // Thin lines between rows and between columns, as in a report list.
    void SetGridLines(bool on);

    // Sizes every column to the wider of its header and its content. Only the
    // rows with the longest texts are measured, so it costs one pass over the
    // row lengths however many rows there are. Once asked for, it is done
    // again a moment after the list is first shown (only then are the
    // header's real font and margins known) and after its font, style or
    // header texts change.
    void AutoSizeColumns();
    // Texts the column must show whole whatever its rows hold now (a state a
    // row can reach later, a full date-time): the fit allows for them too.
    void SetColumnSamples(int column, const QStringList& samples);

    // Selection by row position. The mask has one bit per model row.
    QBitArray SelectionMask() const;
    QList<int> SelectedRows() const;
    bool IsRowSelected(int row) const;
    void SetRowSelected(int row, bool selected);
    void SelectRows(const QBitArray& mask); // replaces the selection
    void SelectAllRows();
    void InvertRowSelection();
    void ClearRowSelection();

    // The tip of a row; the view shows it at the mouse cursor, moved right and
    // down by the cursor's size, in place of the default tip.
    using TipFn = std::function<QString(int row)>;
    void SetTipProvider(TipFn tip) { tip_ = std::move(tip); }
    QString TipOfRow(int row) const { return tip_ ? tip_(row) : QString(); }
    static QSize CursorSize();

    // Shown centred in the empty list, in the palette's placeholder colour
    // (what the user can do to fill it); empty: none.
    void SetPlaceholderText(const QString& text);

signals:
    // After every mouse click in the list, on a row or not.
    void Clicked();

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int FittedWidth(int column) const;
    int SamplesWidth(int column, const QStyleOptionViewItem& option) const;
    void DrawGridLines(QPainter* painter, const QStyleOptionViewItem& option) const;
    void DrawGroupHeader(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index, const GroupedListModel::Group& group) const;
    void ExpandShownGroups(int firstSlot, int lastSlot);
    void ApplyFillColumn();
    void RefitLater();
    bool ToggleGroupAt(const QPoint& position);

    GroupedListModel* model_;
    TipFn tip_;
    int fillMargin_ = -1;
    bool gridLines_ = false;
    bool fitted_ = false; // AutoSizeColumns was asked for
    bool shownOnce_ = false;
    bool refitPending_ = false;
    QHash<int, QStringList> samples_;
    QString placeholder_;
};
