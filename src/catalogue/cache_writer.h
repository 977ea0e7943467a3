#pragma once

#include "catalogue/cache_format.h"

#include <QByteArray>
#include <QString>
#include <memory>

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

// Writes a cache file while its items are still being read: they are
// compressed on the other cores as they come, and what precedes them (their
// count among it) once they are all in. Nothing reaches the disk before Save,
// which replaces the file as WriteCatalogueCache does. Throws CacheWriteError.
class StreamingCacheWriter {
public:
    StreamingCacheWriter();
    ~StreamingCacheWriter();
    StreamingCacheWriter(const StreamingCacheWriter&) = delete;
    StreamingCacheWriter& operator=(const StreamingCacheWriter&) = delete;

    // In list order.
    void AddItem(const ItemRecord& item);
    void Save(const QString& path, const CatalogueCacheHeader& header,
              const ProductTypes& productTypes, const ProductNames& productNames,
              const LocalNames& localNames);

private:
    std::unique_ptr<ZlibPieceWriter> writer_;
    QByteArray compressed_;
    quint32 itemCount_ = 0;
};
