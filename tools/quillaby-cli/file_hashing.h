#pragma once

// Hashing the files a command was given on every core, for the commands that
// print a line per file (hash, identify).

#include "hashing/file_hasher.h"

#include <QByteArray>
#include <QList>
#include <functional>

struct HashedFile {
    QByteArray path; // as the system gave it
    FileHashResult result;
};

// Hashes the files a window at a time, one thread per core, and hands each
// result to `onHashed` in the order of `paths`; `afterWindow`, when given,
// runs once every result of a window has been handed on.
void HashFilesInOrder(const QList<QByteArray>& paths,
                      const std::function<void(const HashedFile&)>& onHashed,
                      const std::function<void()>& afterWindow = {});
