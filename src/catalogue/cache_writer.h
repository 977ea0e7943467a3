#pragma once

#include "catalogue/cache_format.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

class AtomicFile;
class QIODevice;
class ZlibPieceWriter;

// The uncompressed payload for the given header and lists, records in list
// order. The lists are walked without moving their cursors.
QByteArray BuildCachePayload(const CatalogueCacheHeader& header, const ProductTypes& productTypes,
                             const ProductNames& productNames, const Items& items,
                             const LocalNames& localNames);

// Compresses `payload` into `out` as one zlib stream at kCompressionLevel,
// on every core. Throws CacheWriteError.
void CompressCachePayload(const QByteArray& payload, QIODevice& out);

// Replaces the file at `path` with the compressed payload of the lists. The
// payload is compressed as it is put together, never held whole.
// The new file is written beside the old one and renamed over it only when
// complete, so a failed or interrupted write leaves the previous cache as it
// was. Throws CacheWriteError with a readable message.
void WriteCatalogueCache(const QString& path, const CatalogueCacheHeader& header,
                         const ProductTypes& productTypes, const ProductNames& productNames,
                         const Items& items, const LocalNames& localNames);

// Writes a cache file while its items are still being read: what precedes
// them goes out at once with their count left open, the items are compressed
// on the other cores as they come and written as each piece is done, and the
// count is filled in by Save. Only the pieces in the compressors are held in
// memory. The file is written beside the old one, which Save replaces as
// WriteCatalogueCache does; dropped before Save, the new file is removed.
// Throws CacheWriteError.
class StreamingCacheWriter {
public:
    StreamingCacheWriter(const QString& path, const CatalogueCacheHeader& header,
                         const ProductTypes& productTypes, const ProductNames& productNames);
    ~StreamingCacheWriter();
    StreamingCacheWriter(const StreamingCacheWriter&) = delete;
    StreamingCacheWriter& operator=(const StreamingCacheWriter&) = delete;

    // In list order. Throws std::length_error for a text the layout cannot
    // hold.
    void AddItem(const ItemDetails& item);
    quint32 ItemCount() const { return itemCount_; }
    void Save(const LocalNames& localNames);

private:
    std::unique_ptr<AtomicFile> file_;
    std::unique_ptr<ZlibPieceWriter> writer_;
    std::vector<char> record_;
    quint32 itemCount_ = 0;
    qint64 itemsStart_ = 0; // in the payload
    qint64 itemsSize_ = 0;
};
