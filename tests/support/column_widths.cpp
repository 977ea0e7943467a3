/*
 * Measures each visible column of a grouped list against what its header and its cells ask for,
 * and lists those that are too narrow. The widths needed come from the view's own header and item
 * delegates, so the result depends on its current font and style.
 */
#include "support/column_widths.h"

#include "listkit/grouped_list_model.h"
#include "listkit/widgets/grouped_list_view.h"

#include <QAbstractItemDelegate>
#include <QHeaderView>
#include <QStringList>
#include <QStyleOptionViewItem>

QString ColumnsCutShort(const GroupedListView& view) {
    QStringList cut;
    GroupedListModel* model = view.Model();
    QStyleOptionViewItem option;
    option.initFrom(&view);
    option.font = view.font();
    option.fontMetrics = view.fontMetrics();
    option.features = QStyleOptionViewItem::HasDisplay;
    // A view without an icon size of its own reports an invalid one; cells are then measured with
    // 16 by 16 pixels.
    option.decorationSize = view.iconSize().isValid() ? view.iconSize() : QSize(16, 16);
    for (int column = 0; column < model->columnCount(); ++column) {
        if (view.isColumnHidden(column))
            continue;
        const int width = view.columnWidth(column);
        const QString header = model->headerData(column, Qt::Horizontal).toString();
        const int headerNeeds = view.header()->sectionSizeHint(column);
        if (width < headerNeeds)
            cut << QStringLiteral("column %1 \"%2\": %3 px for a header of %4 px")
                       .arg(column)
                       .arg(header)
                       .arg(width)
                       .arg(headerNeeds);
        for (int row = 0; row < model->RowCount(); ++row) {
            // Rows for which the model gives no valid index have no cell to measure.
            const QModelIndex at = model->IndexOfRow(row, column);
            if (!at.isValid())
                continue;
            const int needs = view.itemDelegateForIndex(at)->sizeHint(option, at).width();
            if (width < needs) {
                cut << QStringLiteral("column %1 \"%2\": %3 px for \"%4\" of %5 px")
                           .arg(column)
                           .arg(header)
                           .arg(width)
                           .arg(model->Text(row, column))
                           .arg(needs);
                // One cell is enough to report the column, so the text names the first row that
                // does not fit, not the widest. A header that is too wide is reported separately.
                break;
            }
        }
    }
    return cut.join(QStringLiteral("; "));
}
