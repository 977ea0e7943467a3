/*
 * Keeps the progress record of one file at a time, with the mutex taken in each method here for as
 * long as it runs. BeginFile must come before Complete, which measures the elapsed time from the
 * stored start time. BeginFile leaves outcome, texts and error as they were, so Reset has to run
 * between files or an old result shows on the next row.
 */
#include "hashing/worker/hash_info.h"

#include <algorithm>

void HashInfo::Reset() {
    QMutexLocker lock(&mutex_);
    bytesDone_.store(0, std::memory_order_relaxed);
    fields_ = HashProgress();
}

void HashInfo::BeginFile(quint64 row, qint64 bytesTotal, const QDateTime& startTime) {
    QMutexLocker lock(&mutex_);
    bytesDone_.store(0, std::memory_order_relaxed);
    fields_.Row = row;
    fields_.BytesTotal = bytesTotal;
    fields_.StartTime = startTime;
}

void HashInfo::Complete(const QString& sha1, const QString& crc, const QString& fileId, qint64 size,
                        const QDateTime& endTime) {
    QMutexLocker lock(&mutex_);
    fields_.Outcome = HashOutcome::Completed;
    fields_.Sha1Text = sha1;
    fields_.CrcText = crc;
    fields_.FileIdText = fileId;
    fields_.BytesTotal = size;
    bytesDone_.store(static_cast<uint64_t>(size), std::memory_order_relaxed);
    fields_.EndTime = endTime;
    const qint64 msecs = fields_.StartTime.isValid() ? fields_.StartTime.msecsTo(endTime) : 0;
    // The floor keeps the speed from dividing by zero, or by a negative time when the clock was
    // set back: 1,048,576 bytes in 0 ms count as 0.001 s and give 1000 MB/s.
    fields_.ElapsedSeconds = std::max(0.001, static_cast<double>(msecs) / 1000.0);
    fields_.SpeedMBps = static_cast<double>(size) / fields_.ElapsedSeconds / 1024.0 / 1024.0;
}

void HashInfo::Stop() {
    QMutexLocker lock(&mutex_);
    fields_.Outcome = HashOutcome::Stopped;
}

void HashInfo::Fail(const QString& reason, FileHashResult::Failure failure, int errorCode) {
    QMutexLocker lock(&mutex_);
    fields_.Outcome = HashOutcome::Failed;
    fields_.Error = reason;
    fields_.Failure = failure;
    fields_.ErrorCode = errorCode;
}

HashProgress HashInfo::Snapshot() const {
    QMutexLocker lock(&mutex_);
    HashProgress copy = fields_;
    copy.BytesDone = static_cast<qint64>(bytesDone_.load(std::memory_order_relaxed));
    return copy;
}
