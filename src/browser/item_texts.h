#pragma once

#include "catalogue/item_record.h"
#include "language/mui.h"
#include "language/notices.h"
#include "language/text_numbers.h"
#include "platform/display_format.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

// The texts of the item list and of the lines around it, built from plain
// data so that they are checked without widgets. Labels come from the
// interface text table; separators are fixed.

// The parts of an item-list row: the caption, five visible sub-items and
// three hidden ones that the tip and the export buttons read back.
enum ItemColumn : int {
    ColName,
    ColFileName,
    ColFileSize,
    ColSHA1,
    ColISOCRC,
    ColDatePosted,
    ColLink,
    ColProductType,
    ColProductName,
    ItemColumnCount
};
inline constexpr int kVisibleItemColumns = ColLink;

// Interface text numbers of the visible columns' headers, in column order.
inline constexpr std::array<int, kVisibleItemColumns> kItemColumnHeaderTexts = {
    text::Name, text::FileName, text::FileSize, text::Sha1, text::IsoCrc, text::DatePosted};

// One part of an item's row: the size with thousands separators, the date as
// "yyyy-mm-dd hh:mm:ss", the link, the names as stored.
QString ItemRowText(const ItemRecord& item, int column,
                    const DisplaySeparators& sep = DisplaySeparators::System());

// The eight "Label: value" lines that describe a row; `row` holds the row's
// texts in column order (missing ones count as empty).
QStringList ItemDetailLines(const MUI& mui, const QStringList& row);

// The row's tip: the detail lines joined by line feeds.
QString ItemInfoTip(const MUI& mui, const QStringList& row);

// Clipboard text: every line followed by CR LF, the last one too.
QString ClipboardText(const QStringList& lines);

// The details of the given rows: per row its detail lines and an empty line.
QString DetailsClipboardText(const MUI& mui, const QList<QStringList>& rows);

// "Items: 2 / 1,234 | Size: 4.38GB / 3.21TB".
QString SelectionSummaryText(const MUI& mui, qint64 selectedRows, qint64 rows, qint64 selectedBytes,
                             qint64 totalBytes,
                             const DisplaySeparators& sep = DisplaySeparators::System());

// What the status line says about the loaded catalogue and the workers.
struct CatalogueStatus {
    quint32 itemCount = 0;
    QString versionText;
    double databaseUpdate = 0;
    bool updateCheckActive = false;
    bool downloadActive = false;
    int downloadStep = 0;
    QString downloadNote;
};

// "Database - Version 1.0.0.12 | Update 2010-07-09 15:57:00 | Items 12,345
// [Update progress 3/5]", or "Database [Waiting update]" with no catalogue;
// the download's note, if any, follows its progress.
QString StatusLineText(const MUI& mui, const CatalogueStatus& status,
                       const DisplaySeparators& sep = DisplaySeparators::System());
