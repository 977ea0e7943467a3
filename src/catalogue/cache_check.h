#pragma once

#include "catalogue/cache_format.h"
#include "catalogue/cache_reader.h"

#include <QByteArray>
#include <QFile>
#include <functional>
#include <vector>
#include <zlib.h>

// A check of a cache file that holds no more than a few megabytes of its
// payload at a time, made while the window still shows the catalogue that
// the file is to replace: the two payloads need not fit in memory at once.
//
// This client's own files are made of pieces compressed apart (see
// ZlibPieceWriter), which are inflated one by one, the next on another core
// while the walk reads the last; the check notes where each lies and how
// much it holds, so that the load inflates them side by side straight into
// place. Any other stream is inflated as one, a block at a time.
struct CheckedCache {
    struct Piece {
        qsizetype from = 0, to = 0; // its raw deflate data in the file
        qsizetype inflatedSize = 0;
        quint32 adler = 1; // of what it inflates to
        bool last = false; // ends in the stream's final block
    };

    CatalogueCacheHeader header;
    bool walked = false;       // false: the header alone was read, of another version
    std::vector<Piece> pieces; // empty: the stream is inflated as one
    qint64 payloadSize = 0;
};

// The compressed bytes a check reads, front to back.
class CompressedInput {
public:
    virtual ~CompressedInput() = default;
    virtual qint64 Size() const = 0;
    // Bytes [from, from + length) of the stream, valid until the next call.
    // Read front to back; reading again from the top starts over. Throws
    // CacheError.
    virtual const char* Bytes(qint64 from, qint64 length) = 0;
};

class MemoryInput : public CompressedInput {
public:
    explicit MemoryInput(const QByteArray& bytes) : bytes_(bytes) {}
    qint64 Size() const override { return bytes_.size(); }
    const char* Bytes(qint64 from, qint64) override { return bytes_.constData() + from; }

private:
    const QByteArray& bytes_;
};

// An open file read as the check goes, a few megabytes held at a time.
class FileInput : public CompressedInput {
public:
    explicit FileInput(QFile& file, qint64 readAhead = qint64(4) << 20);
    qint64 Size() const override { return size_; }
    const char* Bytes(qint64 from, qint64 length) override;

private:
    QFile& file_;
    const qint64 readAhead_;
    qint64 size_ = 0;
    qint64 start_ = 0; // of the window in the file
    std::vector<char> window_;
};

// What precedes a payload's items, read by inflating no further than their
// count.
struct PayloadPrefix {
    CatalogueCacheHeader header;
    bool versionRead = false; // the header's version is the one asked for
    qint64 cap = 0;           // PayloadCap of the items counted, when read
};

// Reads the header of the zlib stream of `input`, and when its version is
// `version` (or `version` is empty: any), what follows up to the items'
// count. Throws CacheDamaged as a load would.
PayloadPrefix ReadPayloadPrefix(CompressedInput& input, const QString& version);

// Inflates the zlib stream of `input` and walks its payload as a load does.
// When the header's version is not `version`, stops after the header.
// Throws CacheDamaged for whatever a load would reject, CacheError when the
// file cannot be read.
CheckedCache CheckCacheStream(CompressedInput& input, const QString& version,
                              qint64 maxPayloadSize = cache_format::kMaxPayloadSize);
CheckedCache CheckCacheStream(const QByteArray& fileBytes, const QString& version,
                              qint64 maxPayloadSize = cache_format::kMaxPayloadSize);

// Checks an open cache file as a load of it would, within the same limits,
// without changing anything: throws CacheDamaged when a load would refuse it
// (another catalogue format counts: it could not be shown), CacheError when
// it cannot be read.
void CheckCacheFile(QFile& file, const QString& version);

// The whole payload of a stream CheckCacheStream walked, its pieces inflated
// on every core. Throws CacheDamaged when the bytes no longer inflate as they
// did.
QByteArray InflateCheckedCache(const QByteArray& fileBytes, const CheckedCache& checked);

// A zlib stream inflated with zlib, a few megabytes at a time, naming what is
// wrong with it and where. Throws CacheDamaged.
class ZlibStreamInflater {
public:
    ZlibStreamInflater(CompressedInput& input, qint64 maxPayloadSize);
    ~ZlibStreamInflater();
    ZlibStreamInflater(const ZlibStreamInflater&) = delete;
    ZlibStreamInflater& operator=(const ZlibStreamInflater&) = delete;

    // The next bytes of the payload, valid until the next call; false once
    // the stream, whole and checked, has all been given.
    bool Next(const char*& data, qsizetype& size);
    qint64 Produced() const { return produced_; }

    // The most bytes Next gives at once.
    static constexpr qsizetype kChunkSize = qsizetype(4) << 20;

private:
    CompressedInput& input_;
    const qint64 maxPayloadSize_;
    std::vector<char> buffer_;
    z_stream zs_{};
    qint64 fed_ = 0;
    qint64 consumed_ = 0;
    qint64 produced_ = 0;
    bool finished_ = false;
};
