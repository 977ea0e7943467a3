#include "catalogue/cache_reader.h"

#include "catalogue/payload_reader.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <zlib.h>

namespace {

[[noreturn]] void Damaged(const QString& what) {
    throw CacheDamaged(("Damaged catalogue cache: " + what).toStdString());
}

CatalogueCacheHeader ReadHeader(PayloadReader& r) {
    CatalogueCacheHeader h;
    const quint32 p1 = r.U32("version part 1");
    const quint32 p2 = r.U32("version part 2");
    const quint32 p3 = r.U32("version part 3");
    const quint32 p4 = r.U32("version part 4");
    h.DatabaseVersion.Set(p1, p2, p3, p4);
    h.DatabaseUpdate = r.F64("catalogue update date");
    h.ApplicationUpdateLink = r.String("application update link");
    h.HelpLink = r.String("help link");
    return h;
}

} // namespace

QByteArray InflateCache(QIODevice& in, const CacheProgress& beforeBlock, qint64 maxPayloadSize) {
    z_stream zs{};
    if (inflateInit2(&zs, 15) != Z_OK)
        throw CacheError("Cannot read the catalogue cache: the decompressor could not start");
    struct End {
        z_stream* zs;
        ~End() { inflateEnd(zs); }
    } end{&zs};

    QByteArray payload;
    char input[cache_format::kBlockSize];
    char output[16 * 1024];
    qint64 consumed = 0; // compressed bytes handed to zlib so far
    bool finished = false;
    for (;;) {
        const qint64 got = in.read(input, sizeof input);
        if (got < 0)
            throw CacheError(
                ("Cannot read the catalogue cache: " + in.errorString()).toStdString());
        if (got == 0)
            break;
        if (beforeBlock)
            beforeBlock();
        if (finished)
            Damaged(
                QStringLiteral("%1 bytes follow the compressed data at offset %2")
                    .arg(QString::number(got + in.bytesAvailable()), QString::number(consumed)));
        zs.next_in = reinterpret_cast<Bytef*>(input);
        zs.avail_in = uInt(got);
        do {
            zs.next_out = reinterpret_cast<Bytef*>(output);
            zs.avail_out = sizeof output;
            const uInt before = zs.avail_in;
            const int rc = inflate(&zs, Z_NO_FLUSH);
            consumed += before - zs.avail_in;
            if (rc == Z_NEED_DICT)
                Damaged(QStringLiteral("the compressed data asks for a preset dictionary"));
            if (rc == Z_DATA_ERROR || rc == Z_MEM_ERROR || rc == Z_STREAM_ERROR) {
                Damaged(QStringLiteral("compressed data is invalid near offset %1 (%2)")
                            .arg(QString::number(consumed),
                                 QString::fromLatin1(zs.msg ? zs.msg : "zlib error")));
            }
            const qint64 produced = qint64(sizeof output) - zs.avail_out;
            if (produced == 0 && before > 0 && zs.avail_in == before && rc != Z_STREAM_END)
                Damaged(QStringLiteral("the decompressor stopped at offset %1")
                            .arg(QString::number(consumed)));
            if (payload.size() + produced > maxPayloadSize)
                Damaged(QStringLiteral("it inflates to more than %1 bytes")
                            .arg(QString::number(maxPayloadSize)));
            payload.append(output, produced);
            if (rc == Z_STREAM_END) {
                finished = true;
                if (zs.avail_in > 0)
                    Damaged(QStringLiteral("%1 bytes follow the compressed data at offset %2")
                                .arg(QString::number(zs.avail_in + in.bytesAvailable()),
                                     QString::number(consumed)));
                break;
            }
            // Z_BUF_ERROR here only means this block is used up.
        } while (zs.avail_in > 0 || zs.avail_out == 0);
    }
    if (!finished)
        Damaged(consumed == 0 ? QStringLiteral("the file is empty")
                              : QStringLiteral("compressed data ends early at offset %1")
                                    .arg(QString::number(consumed)));
    return payload;
}

QByteArray InflateCache(const QByteArray& fileBytes, const CacheProgress& beforeBlock,
                        qint64 maxPayloadSize) {
    QByteArray copy = fileBytes; // shares the data; QBuffer needs a non-const array
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return InflateCache(buffer, beforeBlock, maxPayloadSize);
}

CatalogueCacheHeader ParseCacheHeader(const QByteArray& payload) {
    PayloadReader r(payload.constData(), payload.size());
    return ReadHeader(r);
}

CatalogueCache ParseCachePayload(const QByteArray& payload) {
    using namespace cache_format;
    PayloadReader r(payload.constData(), payload.size());
    CatalogueCache cache;
    cache.Header = ReadHeader(r);

    for (quint32 n = r.Count("product type", kMinProductTypeSize); n > 0; --n) {
        ProductTypeDetails t;
        t.ID = r.U32("product type ID");
        t.ProductType = r.String("product type ProductType");
        cache.productTypes.Add(std::move(t));
    }
    for (quint32 n = r.Count("product name", kMinProductNameSize); n > 0; --n) {
        ProductNameDetails p;
        p.ID = r.U32("product name ID");
        p.ProductTypeID = r.U32("product name ProductTypeID");
        p.ProductName = r.String("product name ProductName");
        cache.productNames.Add(std::move(p));
    }
    for (quint32 n = r.Count("item", kMinItemSize); n > 0; --n) {
        ItemDetails i;
        i.ID = r.U32("item ID");
        i.ProductNameID = r.U32("item ProductNameID");
        i.ProductTypeID = r.U32("item ProductTypeID");
        i.LCID = r.U32("item LCID");
        i.LastUpdate = r.F64("item LastUpdate");
        i.DatePosted = r.F64("item DatePosted");
        i.DetailsName = r.String("item DetailsName");
        i.ProductName = r.String("item ProductName");
        i.ProductType = r.String("item ProductType");
        i.FileName = r.String("item FileName");
        i.SHA1 = r.String("item SHA1");
        i.ISOCRC = r.String("item ISOCRC");
        i.FileSize = r.String("item FileSize");
        i.FileID = r.String("item FileID");
        cache.items.Add(std::move(i));
    }
    for (quint32 n = r.Count("language", kMinLanguageSize); n > 0; --n) {
        LocalNameDetails l;
        l.LCID = r.U32("language LCID");
        l.LanguageName = r.String("language LanguageName");
        cache.localNames.Add(std::move(l));
    }
    if (r.Remaining() > 0)
        Damaged(QStringLiteral("%1 bytes follow the last section at offset %2")
                    .arg(QString::number(r.Remaining()), QString::number(r.Offset())));

    cache.productTypes.First();
    cache.productNames.First();
    cache.items.First();
    cache.localNames.First();
    return cache;
}

QByteArray ReadCacheFilePayload(const QString& path, const CacheProgress& beforeBlock) {
    QFile file(path);
    if (!QFileInfo::exists(path))
        throw CacheMissing(QStringLiteral("No catalogue cache at %1")
                               .arg(QDir::toNativeSeparators(path))
                               .toStdString());
    if (!file.open(QIODevice::ReadOnly))
        throw CacheError(QStringLiteral("Cannot open the catalogue cache %1: %2")
                             .arg(QDir::toNativeSeparators(path), file.errorString())
                             .toStdString());
    return InflateCache(file, beforeBlock);
}

CatalogueCache ReadCatalogueCacheFile(const QString& path, const CacheProgress& beforeBlock) {
    return ParseCachePayload(ReadCacheFilePayload(path, beforeBlock));
}
