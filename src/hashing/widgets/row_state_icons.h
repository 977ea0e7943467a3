#pragma once

#include <QIcon>
#include <QList>

// The pictures of the queue's row states, by image index: 0 being hashed,
// 1 waiting, 2 found in the database, 3 not found.
QList<QIcon> RowStateIcons();

// The tool bar's pictures: add files, add folder, start hash, stop hash.
enum class FilesToolIcon { AddFiles, AddFolder, StartHash, StopHash };
QIcon FilesToolBarIcon(FilesToolIcon icon);
