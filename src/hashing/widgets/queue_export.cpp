/*
 * Turns rows of the file queue into text for the clipboard, a CSV file or a sha1sum check file.
 * RowHashed gates all three, so a row in any other state contributes nothing. The two file
 * builders walk the queue in list order and return the whole content as bytes, leaving the writing
 * to the caller.
 */
#include "hashing/widgets/queue_export.h"

#include "hashing/ed2k_link.h"
#include "language/text_numbers.h"
#include "platform/printed_name.h"

#include <QDir>
#include <QFile>

namespace {

QByteArray CsvField(const QString& text) {
    static const QByteArray formulaStarts("=+-@\t\r");
    QByteArray field = text.toUtf8();
    // The apostrophe goes in before the quoting test, so it ends up inside the quotes: =a,"b"
    // becomes "'=a,""b""".
    if (!field.isEmpty() && formulaStarts.contains(field.front()))
        field.prepend('\'');
    if (field.contains(',') || field.contains('"') || field.contains('\n') ||
        field.contains('\r')) {
        // Doubling comes before the outer quotes are added; the other way round those would be
        // doubled too.
        field.replace("\"", "\"\"");
        field = '"' + field + '"';
    }
    return field;
}

QByteArray CsvLine(const QStringList& fields) {
    QByteArrayList line;
    for (const QString& field : fields)
        line << CsvField(field);
    return line.join(',') + "\r\n";
}

// The path as the file system spells it.
QByteArray PathBytes(const QueueRow& row) {
    return row.nativePath.isEmpty() ? QFile::encodeName(row.Text(QueueCol::FullPath))
                                    : row.nativePath;
}

} // namespace

bool RowHashed(const QueueRow& row) {
    return row.state == RowState::Found || row.state == RowState::NotFound;
}

QString RowCopyText(const QueueRow& row, RowCopy what) {
    if (!RowHashed(row))
        return QString();
    switch (what) {
    case RowCopy::Sha1:
        return row.Text(QueueCol::Sha1);
    case RowCopy::Crc:
        return row.Text(QueueCol::IsoCrc);
    case RowCopy::Ed2kHash:
        return row.Text(QueueCol::FileId);
    case RowCopy::Ed2kLink: {
        ed2k link;
        link.Name = row.Text(QueueCol::FileName);
        link.Size = QString::number(row.size);
        link.Hash = row.Text(QueueCol::FileId);
        link.BuildLink();
        return link.Link;
    }
    }
    return QString();
}

QByteArray HashedRowsCsv(const FileQueue& queue, const MUI& mui,
                         const std::function<QString(const QueueRow&)>& itemName) {
    QByteArray csv =
        CsvLine({mui[text::FileName], mui[text::FilePath], mui[text::FileSize], mui[text::Sha1],
                 mui[text::IsoCrc], mui[text::FileId], mui[text::State], mui[text::Name]});
    for (int p = 0; p < queue.Count(); ++p) {
        const QueueRow& row = queue.At(p);
        if (!RowHashed(row))
            continue;
        const bool found = row.state == RowState::Found;
        // The values follow the column order of the header line above, so change both together.
        // itemName is asked only about a found row.
        csv += CsvLine(
            {row.Text(QueueCol::FileName), row.Text(QueueCol::FilePath), QString::number(row.size),
             row.Text(QueueCol::Sha1), row.Text(QueueCol::IsoCrc), row.Text(QueueCol::FileId),
             mui[found ? text::Found : text::NotFound], found ? itemName(row) : QString()});
    }
    return csv;
}

QByteArray Sha1CheckFile(const FileQueue& queue, const QString& checkFolder) {
    QByteArray beneath = QFile::encodeName(QDir::cleanPath(checkFolder));
    // The closing slash keeps a sibling folder from matching: with /data/a/ the file /data/a/x is
    // written as x, while /data/ab/x keeps its full path. The root folder already ends in one.
    if (!beneath.endsWith('/'))
        beneath += '/';
    QByteArray lines;
    for (int p = 0; p < queue.Count(); ++p) {
        const QueueRow& row = queue.At(p);
        if (!RowHashed(row))
            continue;
        QByteArray path = PathBytes(row);
        if (path.startsWith(beneath))
            path.remove(0, beneath.size());
        bool escaped = false;
        const QByteArray name = PrintedName(path, &escaped);
        // sha1sum takes a backslash at the start of the line as the sign that the name is escaped.
        lines += (escaped ? "\\" : "") + row.Text(QueueCol::Sha1).toLower().toLatin1() + "  " +
                 name + '\n';
    }
    return lines;
}
