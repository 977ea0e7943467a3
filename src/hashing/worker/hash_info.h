#pragma once

#include "hashing/file_hasher.h"

#include <QDateTime>
#include <QMutex>
#include <QString>
#include <atomic>
#include <cstdint>

// How work on the current file ended.
enum class HashOutcome { None, Completed, Stopped, Failed };

// A consistent copy of the progress record, taken under its mutex.
struct HashProgress {
    qint64 BytesDone = 0;
    qint64 BytesTotal = 0;
    quint64 Row = 0; // queue row id; 0: none
    QDateTime StartTime;
    QDateTime EndTime;
    QString Sha1Text;
    QString CrcText;
    QString FileIdText;
    double ElapsedSeconds = 0;
    double SpeedMBps = 0;
    HashOutcome Outcome = HashOutcome::None;
    QString Error; // the reason when Failed, as the hashing routine gave it
    FileHashResult::Failure Failure = FileHashResult::Failure::Other;
    int ErrorCode = 0; // Failure::System: the errno
};

// The progress of the file being hashed, shared by the hashing worker (which
// writes it) and the window (which reads it for the row, the timer and the
// status line). One mutex guards everything except the byte counter, which
// the hashing routine publishes after every block without taking a lock.
// Nobody holds the mutex while reporting or reading the file.
class HashInfo {
public:
    // Every field back to zero or empty; Row none.
    void Reset();
    // Work on `row` begins: its size as found when the file was looked at.
    void BeginFile(quint64 row, qint64 bytesTotal, const QDateTime& startTime);
    // The file was read to its end: the texts, the end time, and the elapsed
    // time (never below a millisecond) and speed derived from them.
    void Complete(const QString& sha1, const QString& crc, const QString& fileId, qint64 size,
                  const QDateTime& endTime);
    void Stop();
    void Fail(const QString& reason,
              FileHashResult::Failure failure = FileHashResult::Failure::Other, int errorCode = 0);

    HashProgress Snapshot() const;

    // Written after every block by the hashing routine.
    std::atomic<uint64_t>* BytesDoneCounter() { return &bytesDone_; }

private:
    mutable QMutex mutex_;
    std::atomic<uint64_t> bytesDone_{0};
    HashProgress fields_; // BytesDone unused here: bytesDone_ holds it
};
