#include "catalogue/cache_reader.h"

#include "catalogue/payload_reader.h"
#include "platform/page_memory.h"
#include "platform/regular_file.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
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

// One walk over the payload checks it and builds the catalogue: every record
// is new, except items, which stay in the payload and are only located.
class PayloadWalk {
public:
    explicit PayloadWalk(const QByteArray& payload)
        : payload_(payload), r_(payload.constData(), payload.size()) {}

    void Header(CatalogueCacheHeader& h) {
        const quint32 p1 = r_.U32("version part 1");
        const quint32 p2 = r_.U32("version part 2");
        const quint32 p3 = r_.U32("version part 3");
        const quint32 p4 = r_.U32("version part 4");
        h.DatabaseVersion.Set(p1, p2, p3, p4);
        h.DatabaseUpdate = r_.F64("catalogue update date");
        Text(h.ApplicationUpdateLink, "application update link");
        Text(h.HelpLink, "help link");
    }

    void Sections(CatalogueCache& c) {
        using namespace cache_format;
        Section<ProductTypeDetails>(
            "product type", kMinProductTypeSize, kMaxProductTypes,
            [&](ProductTypeDetails& t) {
                t.ID = r_.U32("product type ID");
                Text(t.ProductType, "product type ProductType");
            },
            [&](auto t) { c.productTypes.Add(std::move(t)); });
        Section<ProductNameDetails>(
            "product name", kMinProductNameSize, kMaxProductNames,
            [&](ProductNameDetails& p) {
                p.ID = r_.U32("product name ID");
                p.ProductTypeID = r_.U32("product name ProductTypeID");
                Text(p.ProductName, "product name ProductName");
            },
            [&](auto p) { c.productNames.Add(std::move(p)); });
        // Items stay where they are in the payload: the walk checks each one
        // and notes where it starts.
        const quint32 items = r_.Count("item", kMinItemSize, kMaxRecords);
        std::vector<const char*> records;
        records.reserve(items);
        for (quint32 n = items; n > 0; --n) {
            records.push_back(r_.Here());
            r_.U32("item ID");
            r_.U32("item ProductNameID");
            r_.U32("item ProductTypeID");
            r_.U32("item LCID");
            r_.F64("item LastUpdate");
            r_.F64("item DatePosted");
            r_.SkipString("item DetailsName");
            r_.SkipString("item ProductName");
            r_.SkipString("item ProductType");
            r_.SkipString("item FileName");
            r_.SkipString("item SHA1");
            r_.SkipString("item ISOCRC");
            r_.SkipString("item FileSize");
            r_.SkipString("item FileID");
        }
        c.items.Adopt(payload_, std::move(records));
        Section<LocalNameDetails>(
            "language", kMinLanguageSize, kMaxLanguages,
            [&](LocalNameDetails& l) {
                l.LCID = r_.U32("language LCID");
                Text(l.LanguageName, "language LanguageName");
            },
            [&](auto l) { c.localNames.Add(std::move(l)); });
        if (r_.Remaining() > 0)
            Damaged(QStringLiteral("%1 bytes follow the last section at offset %2")
                        .arg(QString::number(r_.Remaining()), QString::number(r_.Offset())));
    }

private:
    template <typename Record, typename Fill, typename Keep>
    void Section(const char* name, qsizetype minRecordSize, quint32 maxRecords, Fill fill,
                 Keep keep) {
        for (quint32 n = r_.Count(name, minRecordSize, maxRecords); n > 0; --n) {
            auto record = std::make_unique<Record>();
            fill(*record);
            keep(std::move(record));
        }
    }

    void Text(QString& out, const char* what) { out = r_.String(what); }

    const QByteArray& payload_;
    PayloadReader r_;
};

// zlib's streaming inflate names what is wrong with a stream and where: a
// file the fast inflate rejects is read again with it to say so. Returns only
// when it finds nothing wrong.
void DiagnoseDamage(const QByteArray& fileBytes, qint64 maxPayloadSize) {
    QByteArray copy = fileBytes; // shares the data; QBuffer needs a non-const array
    QBuffer in(&copy);
    in.open(QIODevice::ReadOnly);
    z_stream zs{};
    if (inflateInit2(&zs, 15) != Z_OK)
        Damaged(QStringLiteral("compressed data is invalid"));
    struct End {
        z_stream* zs;
        ~End() { inflateEnd(zs); }
    } end{&zs};

    // One byte beyond the cap, so that a payload over it shows as one.
    const qint64 ceiling = std::max<qint64>(maxPayloadSize, 0) + 1;
    const qint64 inputSize = in.isSequential() ? 0 : in.size() - in.pos();
    QByteArray payload;
    payload.resize(std::min(std::max(inputSize * kExpectedRatio, kMinCapacity), ceiling));
    qint64 produced = 0;
    char input[cache_format::kBlockSize];
    qint64 consumed = 0; // compressed bytes handed to zlib so far
    bool finished = false;
    for (;;) {
        const qint64 got = in.read(input, sizeof input);
        if (got <= 0)
            break;
        if (finished)
            Damaged(
                QStringLiteral("%1 bytes follow the compressed data at offset %2")
                    .arg(QString::number(got + in.bytesAvailable()), QString::number(consumed)));
        zs.next_in = reinterpret_cast<Bytef*>(input);
        zs.avail_in = uInt(got);
        do {
            if (produced == payload.size())
                payload.resize(
                    std::min(std::max(produced + produced / 2, produced + kMinCapacity), ceiling));
            const qint64 room =
                std::min<qint64>(payload.size() - produced, std::numeric_limits<uInt>::max());
            zs.next_out = reinterpret_cast<Bytef*>(payload.data() + produced);
            zs.avail_out = uInt(room);
            const uInt before = zs.avail_in;
            const int rc = inflate(&zs, Z_NO_FLUSH);
            consumed += before - zs.avail_in;
            produced += room - zs.avail_out;
            if (rc == Z_NEED_DICT)
                Damaged(QStringLiteral("the compressed data asks for a preset dictionary"));
            if (rc == Z_DATA_ERROR || rc == Z_MEM_ERROR || rc == Z_STREAM_ERROR) {
                Damaged(QStringLiteral("compressed data is invalid near offset %1 (%2)")
                            .arg(QString::number(consumed),
                                 QString::fromLatin1(zs.msg ? zs.msg : "zlib error")));
            }
            if (produced > maxPayloadSize)
                Damaged(QStringLiteral("it inflates to more than %1 bytes")
                            .arg(QString::number(maxPayloadSize)));
            if (rc == Z_STREAM_END) {
                finished = true;
                if (zs.avail_in > 0)
                    Damaged(QStringLiteral("%1 bytes follow the compressed data at offset %2")
                                .arg(QString::number(zs.avail_in + in.bytesAvailable()),
                                     QString::number(consumed)));
                break;
            }
            if (rc == Z_BUF_ERROR && zs.avail_in > 0 && zs.avail_out > 0)
                Damaged(QStringLiteral("the decompressor stopped at offset %1")
                            .arg(QString::number(consumed)));
            // Otherwise Z_BUF_ERROR only means this block is used up. A full
            // buffer goes round again even with the block used up: zlib may
            // still hold output for it.
        } while (zs.avail_in > 0 || zs.avail_out == 0);
    }
    if (!finished)
        Damaged(consumed == 0 ? QStringLiteral("the file is empty")
                              : QStringLiteral("compressed data ends early at offset %1")
                                    .arg(QString::number(consumed)));
}

// Runs `work` while the window handles its events, when it asked to.
template <typename F> auto WhileHandlingEvents(const CacheProgress& handleEvents, F work) {
    if (!handleEvents)
        return work();
    auto result = std::async(std::launch::async, std::move(work));
    while (result.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
        handleEvents();
    return result.get();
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

QByteArray InflateCache(QIODevice& in, const CacheProgress& beforeBlock, qint64 maxPayloadSize) {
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
        if (got < 0)
            throw CacheError(
                QString(QStringLiteral("Cannot read the catalogue cache: ") + in.errorString())
                    .toStdString());
        fileBytes.resize(at + got);
        if (got == 0)
            break;
        if (beforeBlock)
            beforeBlock();
    }
    return InflateCache(fileBytes, beforeBlock, maxPayloadSize);
}

CatalogueCacheHeader ParseCacheHeader(const QByteArray& payload) {
    CatalogueCacheHeader h;
    PayloadWalk(payload).Header(h);
    return h;
}

CatalogueCache ParseCachePayload(const QByteArray& payload, const CacheProgress& handleEvents) {
    CatalogueCache cache;
    WhileHandlingEvents(handleEvents, [&] {
        PayloadWalk walk(payload);
        walk.Header(cache.Header);
        walk.Sections(cache);
    });
    cache.productTypes.First();
    cache.productNames.First();
    cache.items.First();
    cache.localNames.First();
    return cache;
}

QByteArray ReadCacheFilePayload(const QString& path, const CacheProgress& beforeBlock,
                                qint64 maxPayloadSize) {
    QFile file;
    QString why;
    bool missing = false;
    if (!OpenRegularFileForReading(path, file, &why, &missing)) {
        if (missing)
            throw CacheMissing(QStringLiteral("No catalogue cache at %1")
                                   .arg(QDir::toNativeSeparators(path))
                                   .toStdString());
        throw CacheError(QStringLiteral("Cannot open the catalogue cache %1: %2")
                             .arg(QDir::toNativeSeparators(path), why)
                             .toStdString());
    }
    const qint64 byRatio =
        std::max(file.size() * cache_format::kMaxInflateRatio, cache_format::kMinPayloadCap);
    return InflateCache(file, beforeBlock, std::min(maxPayloadSize, byRatio));
}

CatalogueCache ReadCatalogueCacheFile(const QString& path, const CacheProgress& beforeBlock) {
    return ParseCachePayload(ReadCacheFilePayload(path, beforeBlock));
}
