#include "browser/item_texts.h"

#include "browser/item_filter.h"
#include "browser/size_text.h"

namespace {

// Interface text numbers.
enum Text : int {
    TextVersion = 5,
    TextDatabase = 6,
    TextUpdate = 7,
    TextItems = 8,
    TextItemsColon = 10,
    TextSizeColon = 11,
    TextUpdateProgress = 23,
    TextWaitingUpdate = 24,
    TextCheckingForUpdates = 25,
    TextProductType = 29,
    TextProductName = 30,
    TextName = 31,
    TextFileName = 32,
    TextFileSize = 33,
    TextDatePosted = 34,
    TextSHA1 = 35,
    TextISOCRC = 37,
};

struct DetailLine {
    int label;
    int column;
};

// The order in which the tip and the details export describe a row.
constexpr DetailLine kDetailLines[] = {
    {TextProductType, ColProductType}, {TextProductName, ColProductName}, {TextName, ColName},
    {TextFileName, ColFileName},       {TextFileSize, ColFileSize},       {TextSHA1, ColSHA1},
    {TextISOCRC, ColISOCRC},           {TextDatePosted, ColDatePosted},
};

} // namespace

QString ItemRowText(const ItemDetails& item, int column, const DisplaySeparators& sep) {
    switch (column) {
    case ColName:
        return item.DetailsName;
    case ColFileName:
        return item.FileName;
    case ColFileSize:
        return FormatGroupedInteger(DecimalToInt64(item.FileSize), sep);
    case ColSHA1:
        return item.SHA1;
    case ColISOCRC:
        return item.ISOCRC;
    case ColDatePosted:
        return FormatOleDateTime(item.DatePosted, sep);
    case ColLink:
        return ItemLink(item);
    case ColProductType:
        return item.ProductType;
    case ColProductName:
        return item.ProductName;
    default:
        return QString();
    }
}

QStringList ItemDetailLines(const MUI& mui, const QStringList& row) {
    QStringList lines;
    lines.reserve(std::size(kDetailLines));
    for (const DetailLine& line : kDetailLines)
        lines.append(mui[line.label] + QLatin1String(": ") + row.value(line.column));
    return lines;
}

QString ItemInfoTip(const MUI& mui, const QStringList& row) {
    return ItemDetailLines(mui, row).join(QLatin1Char('\n'));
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
        lines += QString();
    }
    return ClipboardText(lines);
}

QString SelectionSummaryText(const MUI& mui, qint64 selectedRows, qint64 rows, qint64 selectedBytes,
                             qint64 totalBytes, const DisplaySeparators& sep) {
    return mui[TextItemsColon] + QLatin1Char(' ') + FormatGroupedInteger(selectedRows, sep) +
           QLatin1String(" / ") + FormatGroupedInteger(rows, sep) + QLatin1String(" | ") +
           mui[TextSizeColon] + QLatin1Char(' ') + FormatSize(selectedBytes, sep) +
           QLatin1String(" / ") + FormatSize(totalBytes, sep);
}

QString StatusLineText(const MUI& mui, const CatalogueStatus& status,
                       const DisplaySeparators& sep) {
    QString text = mui[TextDatabase];
    if (status.itemCount > 0) {
        text += QLatin1String(" - ") + mui[TextVersion] + QLatin1Char(' ') + status.versionText +
                QLatin1String(" | ") + mui[TextUpdate] + QLatin1Char(' ') +
                FormatOleDateTime(status.databaseUpdate, sep) + QLatin1String(" | ") +
                mui[TextItems] + QLatin1Char(' ') + FormatGroupedInteger(status.itemCount, sep);
    }
    QString activity;
    if (status.updateCheckActive)
        activity = mui[TextCheckingForUpdates];
    else if (status.downloadActive)
        activity = mui[TextUpdateProgress] + QLatin1Char(' ') +
                   QString::number(status.downloadStep) + QLatin1String("/5");
    else if (status.itemCount == 0)
        activity = mui[TextWaitingUpdate];
    if (!activity.isEmpty())
        text += QLatin1String(" [") + activity + QLatin1Char(']');
    return text;
}
