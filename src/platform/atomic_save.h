#pragma once

#include <QString>
#include <functional>

class QIODevice;

// Replaces the file at `path` as a whole: the content goes to a temporary file
// in the same folder, which is flushed to disk and then renamed over `path`.
// A failure or a crash at any moment leaves either the old file or the new one,
// never a torn mix. `write` returns false (or throws) to abandon the save.
// On failure returns false and, when `error` is given, a readable reason.
bool SaveAtomically(const QString& path, const std::function<bool(QIODevice&)>& write,
                    QString* error = nullptr);

// Convenience form for content that is already in memory.
bool SaveAtomically(const QString& path, const QByteArray& content, QString* error = nullptr);
