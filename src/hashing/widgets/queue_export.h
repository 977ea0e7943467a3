#pragma once

#include "hashing/worker/file_queue.h"
#include "language/mui.h"

#include <QByteArray>
#include <QString>
#include <functional>

// What the files page copies and exports of its queue's rows, built from the
// rows alone so that the texts are checked without widgets.

// A row whose run completed, found or not: only such a row has hashes.
bool RowHashed(const QueueRow& row);

// What a copy item takes of a hashed row: a hash as the list shows it, or
// the file's ed2k link. Empty for a row that is not hashed.
enum class RowCopy { Sha1, Crc, Ed2kHash, Ed2kLink };
QString RowCopyText(const QueueRow& row, RowCopy what);

// The hashed rows in list order as CSV (RFC 4180: a field holding a comma, a
// quote or a line break is quoted with its quotes doubled, and every line
// ends in CR LF), UTF-8. The header line is in the interface language: file
// name, folder, size in bytes, SHA1, ISO/CRC, ed2k hash, state, and the name
// of the catalogue item a found row matches, as `itemName` tells it.
// A field that a spreadsheet would take for a formula (one starting with =,
// +, -, @, a tab or a carriage return) starts with an apostrophe, so that a
// file name never runs as one.
QByteArray HashedRowsCsv(const FileQueue& queue, const MUI& mui,
                         const std::function<QString(const QueueRow&)>& itemName);

// A check file of the hashed rows for `sha1sum -c`: "<sha1>  <path>" a line,
// the digest in lower case and the path escaped as sha1sum escapes names.
// A file beneath `checkFolder` (the folder the check file goes to) is named
// from there, so that the check file moves with the files; any other by its
// full path. Paths are the files' own bytes, so that a name the system's
// encoding cannot spell is still found.
QByteArray Sha1CheckFile(const FileQueue& queue, const QString& checkFolder);
