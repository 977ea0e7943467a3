#include "catalogue/cache_writer.h"

#include "platform/atomic_save.h"

#include <QIODevice>
#include <QtEndian>
#include <bit>
#include <cerrno>
#include <cstring>
#include <libdeflate.h>
#include <memory>
#include <new>

namespace {

class PayloadBuilder {
public:
    void U32(quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        out_.append(b, sizeof b);
    }
    void F64(double v) {
        char b[8];
        qToLittleEndian(std::bit_cast<quint64>(v), b);
        out_.append(b, sizeof b);
    }
    void String(const QString& s) {
        const qsizetype bytes = s.size() * 2;
        if (bytes > qsizetype(0xFFFFFFFFu))
            throw CacheWriteError("Cannot write the catalogue cache: a text is too long");
        U32(quint32(bytes));
        if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
            out_.append(reinterpret_cast<const char*>(s.utf16()), bytes);
        } else {
            for (QChar c : s) {
                char b[2];
                qToLittleEndian(c.unicode(), b);
                out_.append(b, sizeof b);
            }
        }
    }
    QByteArray Take() { return std::move(out_); }

private:
    QByteArray out_;
};

} // namespace

QByteArray BuildCachePayload(const CatalogueCacheHeader& header, const ProductTypes& productTypes,
                             const ProductNames& productNames, const Items& items,
                             const LocalNames& localNames) {
    PayloadBuilder b;
    const Version& v = header.DatabaseVersion;
    b.U32(v.Part1());
    b.U32(v.Part2());
    b.U32(v.Part3());
    b.U32(v.Part4());
    b.F64(header.DatabaseUpdate);
    b.String(header.ApplicationUpdateLink);
    b.String(header.HelpLink);

    b.U32(productTypes.Count());
    productTypes.ForEach([&](const ProductTypeDetails& r) {
        b.U32(r.ID);
        b.String(r.ProductType);
    });

    b.U32(productNames.Count());
    productNames.ForEach([&](const ProductNameDetails& r) {
        b.U32(r.ID);
        b.U32(r.ProductTypeID);
        b.String(r.ProductName);
    });

    // The file order differs from the record's field order; keep it as is,
    // existing caches depend on it.
    b.U32(items.Count());
    items.ForEach([&](const ItemDetails& r) {
        b.U32(r.ID);
        b.U32(r.ProductNameID);
        b.U32(r.ProductTypeID);
        b.U32(r.LCID);
        b.F64(r.LastUpdate);
        b.F64(r.DatePosted);
        b.String(r.DetailsName);
        b.String(r.ProductName);
        b.String(r.ProductType);
        b.String(r.FileName);
        b.String(r.SHA1);
        b.String(r.ISOCRC);
        b.String(r.FileSize);
        b.String(r.FileID);
    });

    b.U32(localNames.Count());
    localNames.ForEach([&](const LocalNameDetails& r) {
        b.U32(r.LCID);
        b.String(r.LanguageName);
    });
    return b.Take();
}

void CompressCachePayload(const QByteArray& payload, QIODevice& out) {
    auto fail = [](const QString& why) {
        throw CacheWriteError(
            QString(QStringLiteral("Cannot compress the catalogue cache: ") + why).toStdString());
    };
    const std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)> compressor(
        libdeflate_alloc_compressor(cache_format::kCompressionLevel), &libdeflate_free_compressor);
    if (!compressor)
        fail(QStringLiteral("the compressor could not start"));
    // Only the part of the bound that the stream fills is ever touched.
    const size_t bound = libdeflate_zlib_compress_bound(compressor.get(), size_t(payload.size()));
    const std::unique_ptr<char[]> buffer(new (std::nothrow) char[bound]);
    if (!buffer)
        fail(QStringLiteral("not enough memory"));
    const size_t size = libdeflate_zlib_compress(compressor.get(), payload.constData(),
                                                 size_t(payload.size()), buffer.get(), bound);
    if (size == 0)
        fail(QStringLiteral("compression failed"));
    errno = 0;
    if (out.write(buffer.get(), qint64(size)) != qint64(size)) {
        // Buffered file devices often report only "Unknown error"; the
        // system's reason (disk full, file too large) says more.
        const int code = errno;
        fail(code ? QString::fromLocal8Bit(std::strerror(code)) : out.errorString());
    }
}

void WriteCatalogueCache(const QString& path, const CatalogueCacheHeader& header,
                         const ProductTypes& productTypes, const ProductNames& productNames,
                         const Items& items, const LocalNames& localNames) {
    const QByteArray payload =
        BuildCachePayload(header, productTypes, productNames, items, localNames);
    QString error;
    const bool saved = SaveAtomically(
        path,
        [&](QIODevice& out) {
            CompressCachePayload(payload, out);
            return true;
        },
        &error);
    if (!saved)
        throw CacheWriteError(error.toStdString());
}
