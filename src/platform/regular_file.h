#pragma once

#include <QString>

class QFile;

// Opens `path` for reading only when it is a regular file. A FIFO, a device
// or a folder under that name is refused without waiting: opening a FIFO for
// reading would block until a writer comes, which may be never.
// On failure returns false with the system's reason in `error`; `missing`
// tells whether nothing at all is there, `errorCode` the errno behind the
// reason (0 when it is none).
bool OpenRegularFileForReading(const QString& path, QFile& file, QString* error,
                               bool* missing = nullptr, int* errorCode = nullptr);
