#include "catalogue/cache_reader.h"

#include "catalogue/cache_check.h"
#include "catalogue/payload_reader.h"
#include "catalogue/payload_walk.h"
#include "platform/page_memory.h"
#include "platform/regular_file.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <future>
#include <libdeflate.h>
#include <limits>
#include <memory>
#include <zlib.h>

namespace {

[[noreturn]] void Damaged(const QString& what) {
    PayloadReader::Fail(what);
}

// A first guess of the payload size from the file size: catalogue payloads
// inflate about fivefold. A wrong guess costs one more inflate per doubling.
constexpr qint64 kExpectedRatio = 8;
constexpr qint64 kMinCapacity = 64 * 1024;

// zlib's streaming inflate names what is wrong with a stream and where: a
// file the fast inflate rejects is read again with it to say so. Returns only
// when it finds nothing wrong.
void DiagnoseDamage(const QByteArray& fileBytes, qint64 maxPayloadSize) {
    MemoryInput input(fileBytes);
    ZlibStreamInflater stream(input, maxPayloadSize);
    const char* data = nullptr;
    qsizetype size = 0;
    while (stream.Next(data, size)) {
    }
}

} // namespace

QByteArray InflateCache(const QByteArray& fileBytes, const CacheProgress& beforeBlock,
                        qint64 maxPayloadSize) {
    if (fileBytes.isEmpty())
        Damaged(QStringLiteral("the file is empty"));
    const std::unique_ptr<libdeflate_decompressor, decltype(&libdeflate_free_decompressor)>
        decompressor(libdeflate_alloc_decompressor(), &libdeflate_free_decompressor);
    if (!decompressor)
        throw CacheError("Cannot read the catalogue cache: not enough memory to decompress it");

    // One byte beyond the cap, so that a payload over it shows as one.
    const qint64 ceiling = std::max<qint64>(maxPayloadSize, 0) + 1;
    qint64 capacity =
        std::min(std::max(qint64(fileBytes.size()) * kExpectedRatio, kMinCapacity), ceiling);
    for (;;) {
        // A fresh buffer each time: nothing of a short one is worth copying,
        // and the pages the stream does not fill are never touched.
        QByteArray payload;
        payload.resize(capacity);
        AdviseLargePages(payload.data(), size_t(capacity));
        size_t consumed = 0, produced = 0;
        const libdeflate_result result = WhileHandlingEvents(beforeBlock, [&] {
            return libdeflate_zlib_decompress_ex(decompressor.get(), fileBytes.constData(),
                                                 size_t(fileBytes.size()), payload.data(),
                                                 size_t(capacity), &consumed, &produced);
        });
        if (result == LIBDEFLATE_SUCCESS) {
            if (qint64(produced) > maxPayloadSize)
                Damaged(QStringLiteral("it inflates to more than %1 bytes")
                            .arg(QString::number(maxPayloadSize)));
            if (qint64(consumed) < fileBytes.size())
                Damaged(QStringLiteral("%1 bytes follow the compressed data at offset %2")
                            .arg(QString::number(fileBytes.size() - qint64(consumed)),
                                 QString::number(consumed)));
            payload.resize(qsizetype(produced));
            return payload;
        }
        if (result != LIBDEFLATE_INSUFFICIENT_SPACE)
            break;
        if (capacity == ceiling)
            Damaged(QStringLiteral("it inflates to more than %1 bytes")
                        .arg(QString::number(maxPayloadSize)));
        capacity = std::min(capacity * 2, ceiling);
    }
    DiagnoseDamage(fileBytes, maxPayloadSize);
    Damaged(QStringLiteral("compressed data is invalid"));
}

QByteArray ReadCompressedCache(QIODevice& in, const CacheProgress& beforeBlock,
                               qint64 maxPayloadSize) {
    // No stream of a payload within the cap is longer than this (deflate's
    // stored blocks: 5 bytes per 65,535, plus the zlib header and checksum),
    // so a longer file is refused before it is read into memory.
    const qint64 cap = std::max<qint64>(maxPayloadSize, 0);
    const qint64 longest = cap + 5 * (cap / 65535 + 1) + 6;
    const auto tooLong = [&] {
        Damaged(QStringLiteral("the file is longer than any compressed payload of at most %1 bytes")
                    .arg(QString::number(maxPayloadSize)));
    };
    QByteArray fileBytes;
    if (!in.isSequential()) {
        if (in.size() - in.pos() > longest)
            tooLong();
        fileBytes.reserve(in.size() - in.pos());
    }
    constexpr qint64 kReadSize = 1 << 20;
    for (;;) {
        if (fileBytes.size() > longest)
            tooLong();
        const qsizetype at = fileBytes.size();
        fileBytes.resize(at + kReadSize);
        const qint64 got = in.read(fileBytes.data() + at, kReadSize);
        if (got < 0) {
            // Qt keeps no errno: the failed read was the last call to set it.
            const int code = errno;
            throw CacheError(
                QString(QStringLiteral("Cannot read the catalogue cache: ") + in.errorString())
                    .toStdString(),
                code);
        }
        fileBytes.resize(at + got);
        if (got == 0)
            break;
        if (beforeBlock)
            beforeBlock();
    }
    return fileBytes;
}

QByteArray InflateCache(QIODevice& in, const CacheProgress& beforeBlock, qint64 maxPayloadSize) {
    return InflateCache(ReadCompressedCache(in, beforeBlock, maxPayloadSize), beforeBlock,
                        maxPayloadSize);
}

CatalogueCacheHeader ParseCacheHeader(const QByteArray& payload) {
    CatalogueCacheHeader h;
    PayloadReader reader(payload.constData(), payload.size());
    PayloadWalk(reader).Header(h);
    return h;
}

CatalogueCache ParseCachePayload(const QByteArray& payload, const CacheProgress& handleEvents) {
    CatalogueCache cache;
    WhileHandlingEvents(handleEvents, [&] {
        PayloadReader reader(payload.constData(), payload.size());
        PayloadWalk walk(reader);
        walk.Header(cache.Header);
        std::vector<const char*> records;
        walk.Sections(cache, &records);
        cache.items.Adopt(payload, std::move(records));
    });
    cache.productTypes.First();
    cache.productNames.First();
    cache.items.First();
    cache.localNames.First();
    return cache;
}

void OpenCacheFile(const QString& path, QFile& file) {
    QString why;
    bool missing = false;
    int code = 0;
    if (!OpenRegularFileForReading(path, file, &why, &missing, &code)) {
        if (missing)
            throw CacheMissing(QStringLiteral("No catalogue cache at %1")
                                   .arg(QDir::toNativeSeparators(path))
                                   .toStdString());
        throw CacheError(QStringLiteral("Cannot open the catalogue cache %1: %2")
                             .arg(QDir::toNativeSeparators(path), why)
                             .toStdString(),
                         code);
    }
}

namespace {

QByteArray ReadCacheFileBytes(const QString& path, const CacheProgress& beforeBlock,
                              qint64 maxPayloadSize) {
    QFile file;
    OpenCacheFile(path, file);
    return ReadCompressedCache(file, beforeBlock, maxPayloadSize);
}

} // namespace

QByteArray ReadCacheFilePayload(const QString& path, const CacheProgress& beforeBlock,
                                qint64 maxPayloadSize) {
    const QByteArray fileBytes = ReadCacheFileBytes(path, beforeBlock, maxPayloadSize);
    return InflateCache(fileBytes, beforeBlock, maxPayloadSize);
}

CatalogueCache ReadCatalogueCacheFile(const QString& path, const CacheProgress& beforeBlock) {
    const QByteArray fileBytes =
        ReadCacheFileBytes(path, beforeBlock, cache_format::kMaxPayloadSize);
    MemoryInput input(fileBytes);
    const qint64 cap = ReadPayloadPrefix(input, QString()).cap;
    return ParseCachePayload(InflateCache(fileBytes, beforeBlock, cap));
}
