#pragma once

#include "platform/posix/unique_fd.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

class QFile;
class QIODevice;

// What a save does with a link at `path`. The program's own files (the cache,
// the submission list) are never links it made: one there is refused, or the
// save would overwrite whatever file it points to. A file the user picked may
// be a link of theirs, whose target is then replaced. A link owned by
// another user is always refused.
enum class SaveLinks { Refused, OwnFollowed };

// Why the program's own file at `path` is not to be used, when it is a link
// (which the program never makes); empty otherwise.
QString LinkNotOurs(const QString& path);

// Replaces the file at `path` as a whole: the content goes to a temporary file
// in the same folder, which is flushed to disk and then renamed over `path`.
// A failure or a crash at any moment leaves either the old file or the new one,
// never a torn mix. `write` returns false (or throws) to abandon the save.
// On failure returns false and, when `error` is given, a readable reason;
// `errorCode` gets the system's errno behind it, or 0.
bool SaveAtomically(const QString& path, const std::function<bool(QIODevice&)>& write,
                    QString* error = nullptr, int* errorCode = nullptr,
                    SaveLinks links = SaveLinks::Refused);

// Convenience form for content that is already in memory.
bool SaveAtomically(const QString& path, const QByteArray& content, QString* error = nullptr,
                    int* errorCode = nullptr, SaveLinks links = SaveLinks::Refused);

// The same for content written over a while: a temporary file beside `path`
// that Commit flushes and renames over it. Until then the old file stays as
// it was; dropped without Commit, or after a failure, the temporary file is
// removed, and where the file system allows it has no name until Commit, so
// that a process killed meanwhile leaves nothing. Error() gives the reason of the failure, as
// SaveAtomically does.
class AtomicFile {
public:
    explicit AtomicFile(const QString& path, SaveLinks links = SaveLinks::Refused);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    bool IsOpen() const { return fd_.IsOpen(); }
    // Unbuffered: a write fails with the system's reason (disk full, file
    // too large) when it meets it.
    QIODevice& Device();
    // The system's error of the device's last failed write, or 0.
    int WriteErrno() const;
    // Writes over bytes already written, `offset` from the start.
    bool Patch(qint64 offset, const char* data, qsizetype size);
    // Opens what was written so far for reading, apart from the writer.
    bool OpenWritten(QFile& file) const;
    bool Commit();
    // Removes the temporary file; `why`, when given, becomes the error, with
    // the system's errno `code` behind it.
    void Abandon(const QString& why = {}, int code = 0);
    const QString& Error() const { return error_; }
    // The errno behind Error(), or 0 when it is not a system error.
    int ErrorCode() const { return errorCode_; }

private:
    struct Writer;
    bool NameUnnamed();
    bool Fail(const QString& why, int code = 0);

    QString given_;
    SaveLinks links_;
    QString path_;
    QByteArray tempName_;
    UniqueFd fd_;
    std::unique_ptr<Writer> writer_;
    QString error_;
    int errorCode_ = 0;
};
