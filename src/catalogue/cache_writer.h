#pragma once

#include "catalogue/cache_format.h"

#include <QByteArray>
#include <QString>

class QIODevice;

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
