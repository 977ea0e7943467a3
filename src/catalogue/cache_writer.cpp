/*
 * Encodes a catalogue in the cache layout and compresses it on its way to a device or file. Values
 * pass from PayloadBuilder through a put callable to ZlibPieceWriter, whose sink writes to the
 * device. WriteCatalogueCache has all the lists at hand and makes one pass over them, while
 * StreamingCacheWriter takes items one at a time and fills in their count at the end. Both use
 * PutHead, PutTail and CheckPayloadFits, so the two routes keep the same layout and limits. The
 * streaming calls must run in order: construct, AddItem for each item, then Save once.
 */
#include "catalogue/cache_writer.h"

#include "catalogue/zlib_pieces.h"
#include "platform/atomic_save.h"
#include "platform/system_error.h"

#include <QIODevice>
#include <QtEndian>
#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

namespace {

// Puts the payload's values in order through `put(data, size)`.
template <typename Put> class PayloadBuilder {
public:
    // Keeps only a reference, so put must outlive the builder. Any totals live in put, which lets
    // PutHead and PutTail each make a builder of their own over the same output.
    explicit PayloadBuilder(Put& put) : put_(put) {}

    void U32(quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        put_(b, sizeof b);
    }
    void F64(double v) {
        char b[8];
        // The bits are stored unchanged, so NaN and infinities survive as well as ordinary dates.
        qToLittleEndian(std::bit_cast<quint64>(v), b);
        put_(b, sizeof b);
    }
    void String(const QString& s) {
        const qsizetype bytes = s.size() * 2;
        // The length field has 32 bits. Without this test a text of 2^31 code units, 4,294,967,296
        // bytes, would be given the length 0 and everything after it would be misread.
        if (bytes > qsizetype(0xFFFFFFFFu))
            throw CacheWriteError("Cannot write the catalogue cache: a text is too long");
        U32(quint32(bytes));
        put_(reinterpret_cast<const char*>(s.utf16()), bytes);
    }
    void Raw(const char* data, qsizetype size) { put_(data, size); }

private:
    Put& put_;
};

// What precedes the items, their count included.
template <typename Put>
void PutHead(Put& put, const CatalogueCacheHeader& header, const ProductTypes& productTypes,
             const ProductNames& productNames, quint32 itemCount) {
    PayloadBuilder<Put> b(put);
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
    // Must stay the last value put here: StreamingCacheWriter cuts these four bytes off the end
    // and supplies them later.
    b.U32(itemCount);
}

// What follows the items.
template <typename Put> void PutTail(Put& put, const LocalNames& localNames) {
    PayloadBuilder<Put> b(put);
    b.U32(localNames.Count());
    localNames.ForEach([&](const LocalNameDetails& r) {
        b.U32(r.LCID);
        b.String(r.LanguageName);
    });
}

// A load refuses a payload larger than its item count allows, which only
// texts wider than their columns make: such a catalogue is not written.
void CheckPayloadFits(qint64 itemsStart, quint32 itemCount, qint64 size) {
    // Two limits are needed. The cap grows with itemsStart, so an oversized head would raise its
    // own limit; comparing itemsStart with kMaxItemsStart stops that.
    const qint64 cap = cache_format::PayloadCap(itemsStart, itemCount);
    if (size > cap || itemsStart > cache_format::kMaxItemsStart)
        throw CacheWriteError(
            QStringLiteral("Cannot write the catalogue cache: its %1 bytes of %2 items are more "
                           "than a cache may hold (%3 bytes), the texts being longer than their "
                           "columns allow")
                .arg(QString::number(size), QString::number(itemCount),
                     QString::number(std::min(cap, cache_format::kMaxItemsStart)))
                .toStdString());
}

// Where the items start in the payload put, and its size.
struct PayloadSize {
    // Offset of the first byte after the item count, in the uncompressed payload.
    qint64 itemsStart = 0;
    qint64 total = 0;
};

template <typename Put>
PayloadSize PutPayload(Put& put, const CatalogueCacheHeader& header,
                       const ProductTypes& productTypes, const ProductNames& productNames,
                       const Items& items, const LocalNames& localNames) {
    PayloadSize size;
    // Wraps put to count bytes as they pass, so the sizes are known even when put compresses and
    // keeps nothing to measure.
    auto counted = [&](const char* data, qsizetype n) {
        size.total += n;
        put(data, n);
    };
    PutHead(counted, header, productTypes, productNames, items.Count());
    // Taken between the head and the first item; later, the total would include items.
    size.itemsStart = size.total;
    // Items are kept in the file's own layout.
    items.ForEach([&](const ItemRecord& r) { counted(r.Bytes(), r.Size()); });
    PutTail(counted, localNames);
    return size;
}

// Runs `work`, turning any failure of compression into a CacheWriteError.
template <typename Work> void Compressing(Work work) {
    const auto fail = [](const QString& why) {
        throw CacheWriteError(
            QString(QStringLiteral("Cannot compress the catalogue cache: ") + why).toStdString());
    };
    try {
        work();
    } catch (const CacheWriteError&) {
        // Passed on as it is, so that a message about a long text, an oversized payload or a
        // failed write is not reworded as a compression failure. This handler has to precede the
        // std::exception one, which would also match.
        throw;
    } catch (const std::bad_alloc&) {
        // bad_alloc is a std::exception too, so it is caught first to get a readable reason.
        fail(QStringLiteral("not enough memory"));
    } catch (const std::exception& e) {
        fail(QString::fromUtf8(e.what()));
    }
}

[[noreturn]] void WriteFailed(const QString& why) {
    throw CacheWriteError(
        QString(QStringLiteral("Cannot write the catalogue cache: ") + why).toStdString());
}

// The compressed stream's way to `out`.
ZlibPieceWriter::Sink WriteTo(QIODevice& out) {
    // The sink holds a reference to the device, which must outlive any writer using it.
    return [&out](const char* data, qsizetype size) {
        // Cleared so that a code left by some earlier call is not reported as the reason for this
        // failure. A short write counts as a failure too.
        errno = 0;
        if (out.write(data, size) != size) {
            // Buffered file devices often report only "Unknown error"; the
            // system's reason (disk full, file too large) says more.
            const int code = errno;
            WriteFailed(code ? SystemErrorText(code) : out.errorString());
        }
    };
}

// Compresses what `fill` puts into `out`, on every core.
template <typename Fill> void CompressInto(QIODevice& out, Fill fill) {
    Compressing([&] {
        ZlibPieceWriter writer(cache_format::kCompressionLevel, WriteTo(out));
        auto put = [&](const char* data, qsizetype size) { writer.Append(data, size); };
        fill(put);
        // Reached only if fill returns: an exception from it, such as a failed size check, leaves
        // the stream unfinished.
        writer.Finish();
    });
}

} // namespace

QByteArray BuildCachePayload(const CatalogueCacheHeader& header, const ProductTypes& productTypes,
                             const ProductNames& productNames, const Items& items,
                             const LocalNames& localNames) {
    QByteArray payload;
    auto put = [&](const char* data, qsizetype size) { payload.append(data, size); };
    // The returned sizes are dropped, so no cap is applied to a payload built here.
    PutPayload(put, header, productTypes, productNames, items, localNames);
    return payload;
}

void CompressCachePayload(const QByteArray& payload, QIODevice& out) {
    // The payload is already encoded, so it goes through in one piece.
    CompressInto(out, [&](auto& put) { put(payload.constData(), payload.size()); });
}

void WriteCatalogueCache(const QString& path, const CatalogueCacheHeader& header,
                         const ProductTypes& productTypes, const ProductNames& productNames,
                         const Items& items, const LocalNames& localNames) {
    QString error;
    const bool saved = SaveAtomically(
        path,
        [&](QIODevice& out) {
            CompressInto(out, [&](auto& put) {
                const PayloadSize size =
                    PutPayload(put, header, productTypes, productNames, items, localNames);
                // The total is known only once everything has been put. A throw here skips both
                // Finish and the return of true, so the save is not reported as done.
                CheckPayloadFits(size.itemsStart, items.Count(), size.total);
            });
            return true;
        },
        &error);
    if (!saved)
        throw CacheWriteError(error.toStdString());
}

StreamingCacheWriter::StreamingCacheWriter(const QString& path, const CatalogueCacheHeader& header,
                                           const ProductTypes& productTypes,
                                           const ProductNames& productNames)
    : file_(std::make_unique<AtomicFile>(path)) {
    if (!file_->IsOpen())
        throw CacheWriteError(file_->Error().toStdString());
    Compressing([&] {
        // The sink refers to the file's device, so the file has to be open before the writer is
        // made.
        writer_ = std::make_unique<ZlibPieceWriter>(cache_format::kCompressionLevel,
                                                    WriteTo(file_->Device()));
        // The head is gathered in memory first, because its length is needed and its last four
        // bytes must be held back.
        QByteArray head;
        auto put = [&](const char* data, qsizetype size) { head.append(data, size); };
        PutHead(put, header, productTypes, productNames, 0);
        // Measured before the chop, so it includes the count. With empty links and no types or
        // names the head is 44 bytes: 40 are appended, the hole covers offsets 40 to 43, and items
        // start at 44.
        itemsStart_ = head.size();
        head.chop(sizeof(quint32)); // the count, known at the end
        writer_->Append(head.constData(), head.size());
        writer_->ReserveHole(sizeof(quint32));
    });
}

StreamingCacheWriter::~StreamingCacheWriter() = default;

void StreamingCacheWriter::AddItem(const ItemDetails& item) {
    // EncodeItem is given a pointer and no length, so the buffer must first have exactly the
    // encoded size.
    record_.resize(size_t(item_layout::EncodedSize(item)));
    item_layout::EncodeItem(item, record_.data());
    Compressing([&] { writer_->Append(record_.data(), qsizetype(record_.size())); });
    // Both totals change only after Append has returned, so an item that fails is not counted.
    ++itemCount_;
    itemsSize_ += qint64(record_.size());
}

void StreamingCacheWriter::Save(const LocalNames& localNames) {
    Compressing([&] {
        qint64 tailSize = 0;
        auto append = [&](const char* data, qsizetype size) {
            tailSize += size;
            writer_->Append(data, size);
        };
        PutTail(append, localNames);
        // Adds up head, items and languages. An empty catalogue with empty links gives 44 + 0 + 4
        // = 48 bytes. The check comes before Finish, so a catalogue that is too large is never
        // committed.
        CheckPayloadFits(itemsStart_, itemCount_, itemsStart_ + itemsSize_ + tailSize);
        char count[sizeof(quint32)];
        qToLittleEndian(itemCount_, count);
        // The count belongs before items that have already been passed on, so Finish receives it
        // for the reserved hole and returns the bytes to change with their offsets. These go
        // through Patch, since the sink can only write onward.
        writer_->Finish(count, [&](qint64 offset, const char* data, qsizetype size) {
            if (!file_->Patch(offset, data, size))
                throw CacheWriteError(file_->Error().toStdString());
        });
    });
    // Released before the commit, so that no sink still refers to the file's device.
    writer_.reset();
    // Comes last, so any failure above throws before the file is committed.
    if (!file_->Commit())
        throw CacheWriteError(file_->Error().toStdString());
}
