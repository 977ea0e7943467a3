/*
 * Turns item records and status values into the strings that the item list, its tip, the clipboard
 * and the status line show. ItemRowText makes one cell from a record; the detail functions work on
 * a finished row of such cells, picked by column number, and need no record. The tip and the
 * copied details both go through ItemDetailLines, so they list the same fields in the same order.
 * Nothing is kept between calls: labels come from the MUI passed in, number and date formats from
 * the separators.
 */
#include "browser/item_texts.h"

#include "browser/item_filter.h"
#include "language/item_detail_lines.h"
#include "language/text_numbers.h"
#include "platform/size_text.h"

namespace {

// The item list's column that shows each field.
int ColumnOf(ItemField field) {
    switch (field) {
    case ItemField::ProductType:
        return ColProductType;
    case ItemField::ProductName:
        return ColProductName;
    case ItemField::DetailsName:
        return ColName;
    case ItemField::FileName:
        return ColFileName;
    case ItemField::FileSize:
        return ColFileSize;
    case ItemField::SHA1:
        return ColSHA1;
    case ItemField::ISOCRC:
        return ColISOCRC;
    case ItemField::DatePosted:
        return ColDatePosted;
    }
    // A value that matches no case still needs a column, and gets the name's.
    return ColName;
}

} // namespace

// ItemTable's TextOrder sorts by what this returns, so changing a column's text here also changes
// how that column sorts. An unknown column gives a null string.
QString ItemRowText(const ItemRecord& item, int column, const DisplaySeparators& sep) {
    switch (column) {
    case ColName:
        return item.DetailsName().toString();
    case ColFileName:
        return item.FileName().toString();
    case ColFileSize:
        return StoredSizeText(item.FileSize().toString(), sep);
    case ColSHA1:
        return item.SHA1().toString();
    case ColISOCRC:
        return item.ISOCRC().toString();
    case ColDatePosted:
        return FormatOleDateTime(item.DatePosted(), sep);
    case ColLink:
        return ItemLink(item);
    case ColProductType:
        return item.ProductType().toString();
    case ColProductName:
        return item.ProductName().toString();
    default:
        return QString();
    }
}

QStringList ItemDetailLines(const MUI& mui, const QStringList& row) {
    QStringList lines;
    lines.reserve(std::size(kItemDetailLines));
    // value() returns an empty string for a column the row lacks, so a short row still yields
    // every line, with its label and colon.
    for (const ItemDetailLine& line : kItemDetailLines)
        lines.append(mui[line.label] + QLatin1String(": ") + row.value(ColumnOf(line.field)));
    return lines;
}

QString ItemInfoTip(const MUI& mui, const QStringList& row) {
    // Shown, not copied: each value isolated, so that none turns its line.
    QStringList shown;
    shown.reserve(row.size());
    for (const QString& text : row)
        shown << BidiIsolated(text);
    return ItemDetailLines(mui, shown).join(QLatin1Char('\n'));
}

QString ClipboardText(const QStringList& lines) {
    QString text;
    for (const QString& line : lines)
        text += line + QLatin1String("\r\n");
    return text;
}

QString DetailsClipboardText(const MUI& mui, const QList<QStringList>& rows) {
    QStringList lines;
    for (const QStringList& row : rows) {
        lines += ItemDetailLines(mui, row);
        // Becomes a bare CR LF in ClipboardText: two rows of eight detail lines give 18 line ends.
        lines += QString();
    }
    return ClipboardText(lines);
}

QString SelectionSummaryText(const MUI& mui, qint64 selectedRows, qint64 rows, qint64 selectedBytes,
                             qint64 totalBytes, const DisplaySeparators& sep) {
    return mui[text::ItemsColon] + QLatin1Char(' ') + FormatGroupedInteger(selectedRows, sep) +
           QLatin1String(" / ") + FormatGroupedInteger(rows, sep) + QLatin1String(" | ") +
           mui[text::SizeColon] + QLatin1Char(' ') + FormatSize(selectedBytes, sep) +
           QLatin1String(" / ") + FormatSize(totalBytes, sep);
}

QString StatusLineText(const MUI& mui, const CatalogueStatus& status,
                       const DisplaySeparators& sep) {
    QString text = mui[text::Database];
    if (status.itemCount > 0) {
        text += QLatin1String(" - ") + mui[text::Version] + QLatin1Char(' ') + status.versionText +
                QLatin1String(" | ") + mui[text::Update] + QLatin1Char(' ') +
                FormatOleDateTime(status.databaseUpdate, sep) + QLatin1String(" | ") +
                mui[text::Items] + QLatin1Char(' ') + FormatGroupedInteger(status.itemCount, sep);
    }
    QString activity;
    // At most one activity is shown. A running check hides a running download, and the waiting
    // text needs both to be idle and no items loaded.
    if (status.updateCheckActive)
        activity = mui[text::CheckingForUpdates];
    else if (status.downloadActive)
        activity = mui[text::UpdateProgress] + QLatin1Char(' ') +
                   QString::number(status.downloadStep) + QLatin1String("/5");
    else if (status.itemCount == 0)
        activity = mui[text::WaitingUpdate];
    if (!activity.isEmpty())
        text += QLatin1String(" [") + activity + QLatin1Char(']');
    // The note explains the progress text, so it is left out whenever a running check has taken
    // that text's place.
    if (status.downloadActive && !status.updateCheckActive && !status.downloadNote.isEmpty())
        text += QLatin1Char(' ') + status.downloadNote;
    return text;
}
