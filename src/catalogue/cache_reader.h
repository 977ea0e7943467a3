#pragma once

#include "catalogue/cache_format.h"

#include <QByteArray>
#include <QString>
#include <chrono>
#include <functional>
#include <future>

class QFile;
class QIODevice;

// How a loader uses this, so that a cache of another format version is
// ignored rather than reported as damaged, and a damaged one leaves the
// catalogue on show untouched:
//
//     QByteArray payload = ReadCacheFilePayload(path, pumpEvents); // CacheMissing: no cache
//     if (ParseCacheHeader(payload).DatabaseVersion.Text() != "1.0.0.12") return; // ignore
//     CatalogueCache cache = ParseCachePayload(payload); // CacheDamaged: keep what is shown
//     ... only now clear the lists and fill them from `cache` ...

// Called while a file is read and decompressed, a few times a second at least,
// so that a window can process its pending events during a long load.
using CacheProgress = std::function<void()>;

// Runs `work` on another thread while this one calls `handleEvents` every
// few milliseconds, when it is given.
template <typename F> auto WhileHandlingEvents(const CacheProgress& handleEvents, F work) {
    if (!handleEvents)
        return work();
    auto result = std::async(std::launch::async, std::move(work));
    while (result.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
        handleEvents();
    return result.get();
}

// Reads a compressed cache from `in` whole, refusing one longer than any
// stream of a payload within `maxPayloadSize`. Throws CacheError, or
// CacheDamaged for one too long.
QByteArray ReadCompressedCache(QIODevice& in, const CacheProgress& beforeBlock,
                               qint64 maxPayloadSize);

// Decompresses one whole zlib stream read from `in` at once, into one buffer
// sized from the input and grown as needed. Throws CacheDamaged for a bad
// header or data, a wrong checksum, a stream that ends early, bytes after the
// stream, or a payload larger than `maxPayloadSize`.
QByteArray InflateCache(QIODevice& in, const CacheProgress& beforeBlock = {},
                        qint64 maxPayloadSize = cache_format::kMaxPayloadSize);
QByteArray InflateCache(const QByteArray& fileBytes, const CacheProgress& beforeBlock = {},
                        qint64 maxPayloadSize = cache_format::kMaxPayloadSize);

// Reads only the header. A loader checks the version with this first: a cache
// written for another format version is to be ignored, not judged by this
// format's layout. Throws CacheDamaged.
CatalogueCacheHeader ParseCacheHeader(const QByteArray& payload);

// Reads the whole payload. All or nothing: any fault anywhere, including bytes
// after the last section, throws CacheDamaged, so a caller can fill its lists
// from the result knowing the file was sound. Lists are returned with their
// cursors on the first record. The items are the payload's own bytes: the
// result keeps the payload (shared, not copied). With `handleEvents`, the walk
// runs on another thread while this one calls it every few milliseconds.
CatalogueCache ParseCachePayload(const QByteArray& payload, const CacheProgress& handleEvents = {});

// Reads and decompresses the file at `path`. Throws CacheMissing when there is
// no such file, CacheError when it is not a regular file or cannot be opened
// or read, CacheDamaged when its content is not a zlib stream or inflates to
// more than `maxPayloadSize`.
QByteArray ReadCacheFilePayload(const QString& path, const CacheProgress& beforeBlock = {},
                                qint64 maxPayloadSize = cache_format::kMaxPayloadSize);

// Opens the cache file at `path` for reading. Throws as ReadCacheFilePayload
// does.
void OpenCacheFile(const QString& path, QFile& file);

// The file at `path` read, within the limits its item count sets, and
// parsed. The caller decides what a version other than the one it reads
// means.
CatalogueCache ReadCatalogueCacheFile(const QString& path, const CacheProgress& beforeBlock = {});
