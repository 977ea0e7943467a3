#pragma once

// The files a command is given: each path that names a folder stands for the
// files in it and in every folder below it; any other path is taken as a file.

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

// The files of `paths` in the order given, each folder's files sorted by name
// so that a run prints the same order on every file system. Folders are walked
// as the window's add folder walks them (links to folders inside are not
// followed). A folder that cannot be listed goes to `onUnlisted` with the
// system's reason, and the walk goes on. Paths are kept as the bytes the
// system gave.
QList<QByteArray>
InputFiles(const QList<QByteArray>& paths,
           const std::function<void(const QByteArray& folder, const QString& reason)>& onUnlisted);
