/*
 * Inflates a compressed catalogue file block by block into one growing buffer and returns it only
 * once the file has been read to its end and the stream has finished there. Each block is used up
 * before the next is read, and a byte found after the end of the stream counts as damage. The size
 * limit is kept by letting the buffer grow to one byte more than allowed: filling that byte proves
 * the payload too large. Faults of the content throw CacheDamaged, while failures to open or read
 * throw other types, so callers can tell them apart.
 */
#include "browser/cache_payload.h"

#include "catalogue/cache_format.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <limits>
#include <zlib.h>

namespace {

[[noreturn]] void Damaged(const QString& what) {
    throw CacheDamaged(("Damaged catalogue cache: " + what).toStdString());
}

// A first guess of the payload size; catalogue payloads inflate about fivefold.
constexpr qint64 kExpectedRatio = 6;
// Growth adds half of what was produced so far, so a tiny first buffer would need many small
// steps.
constexpr qint64 kMinCapacity = 64 * 1024;

} // namespace

QByteArray ReadCachePayload(const QString& path, const std::function<void()>& beforeBlock,
                            qint64 maxPayloadSize) {
    // Any negative limit, the default -1 included, selects the format's own maximum.
    if (maxPayloadSize < 0)
        maxPayloadSize = cache_format::kMaxPayloadSize;
    // Asked before opening, since a failed open alone would not tell a missing file from an
    // unreadable one.
    if (!QFileInfo::exists(path))
        throw CacheMissing(QStringLiteral("No catalogue cache at %1")
                               .arg(QDir::toNativeSeparators(path))
                               .toStdString());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw CacheError(QStringLiteral("Cannot open the catalogue cache %1: %2")
                             .arg(QDir::toNativeSeparators(path), file.errorString())
                             .toStdString());

    z_stream zs{};
    // 15 selects the largest window and expects the zlib wrapper with its checksum; gzip or raw
    // deflate data is refused.
    if (inflateInit2(&zs, 15) != Z_OK)
        throw CacheError("Cannot read the catalogue cache: the decompressor could not start");
    // Frees the decompressor on every way out, including the throws below. It is declared only
    // after inflateInit2 has succeeded.
    struct End {
        z_stream* zs;
        ~End() { inflateEnd(zs); }
    } end{&zs};

    QByteArray payload;
    // A file of 1 MiB starts with room for 6 MiB, if the limit allows it.
    payload.resize(std::clamp(file.size() * kExpectedRatio, kMinCapacity, maxPayloadSize + 1));
    qint64 produced = 0;
    qint64 consumed = 0;
    bool finished = false;
    char input[cache_format::kBlockSize];
    for (;;) {
        const qint64 got = file.read(input, sizeof input);
        if (got < 0)
            throw CacheError(
                ("Cannot read the catalogue cache: " + file.errorString()).toStdString());
        if (got == 0)
            break;
        if (beforeBlock)
            beforeBlock();
        // The stream ended exactly at the end of an earlier block, yet the file goes on. `got` is
        // added because those bytes have already left the file.
        if (finished)
            Damaged(
                QStringLiteral("%1 bytes follow the compressed data at offset %2")
                    .arg(QString::number(got + file.bytesAvailable()), QString::number(consumed)));
        zs.next_in = reinterpret_cast<Bytef*>(input);
        zs.avail_in = uInt(got);
        while (zs.avail_in > 0) {
            // The buffer is full: grow it by half, say from 6 to 9 MiB, but never beyond the limit
            // plus one. If it already has that size, the payload is too large.
            if (produced == payload.size()) {
                if (produced > maxPayloadSize)
                    Damaged(QStringLiteral("it inflates to more than %1 bytes")
                                .arg(QString::number(maxPayloadSize)));
                payload.resize(std::min(produced + produced / 2, maxPayloadSize + 1));
            }
            // zlib counts the room in a 32-bit uInt, so a larger space is filled over several
            // rounds.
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
            if (rc == Z_DATA_ERROR || rc == Z_MEM_ERROR || rc == Z_STREAM_ERROR)
                Damaged(QStringLiteral("compressed data is invalid near offset %1 (%2)")
                            .arg(QString::number(consumed),
                                 QString::fromLatin1(zs.msg ? zs.msg : "zlib error")));
            if (rc == Z_STREAM_END) {
                finished = true;
                if (zs.avail_in > 0)
                    Damaged(QStringLiteral("%1 bytes follow the compressed data at offset %2")
                                .arg(QString::number(zs.avail_in + file.bytesAvailable()),
                                     QString::number(consumed)));
                break;
            }
            // Without progress despite input and room, the loop would never end. With the output
            // full the same code is harmless, as the next round makes room.
            if (rc == Z_BUF_ERROR && zs.avail_out > 0 && zs.avail_in > 0)
                Damaged(QStringLiteral("the decompressor stopped at offset %1")
                            .arg(QString::number(consumed)));
        }
    }
    if (!finished)
        Damaged(consumed == 0 ? QStringLiteral("the file is empty")
                              : QStringLiteral("compressed data ends early at offset %1")
                                    .arg(QString::number(consumed)));
    // The stream may end in the very call that fills the extra byte, and then the check in the
    // loop is not reached again.
    if (produced > maxPayloadSize)
        Damaged(QStringLiteral("it inflates to more than %1 bytes")
                    .arg(QString::number(maxPayloadSize)));
    // Cuts the buffer to the bytes produced and gives back the memory the guess took too much.
    payload.resize(produced);
    payload.squeeze();
    return payload;
}
