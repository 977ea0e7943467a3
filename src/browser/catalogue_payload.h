#pragma once

#include "catalogue/cache_format.h"

#include <QByteArray>
#include <functional>

// Reading a decompressed LocalCache.db payload for the browser.
//
// The loader checks the payload before it frees the catalogue it shows, so
// that a damaged file leaves that catalogue in place and a reload never holds
// two catalogues at once; then it parses, preparing its own per-item data
// while each record is still in the cache.

// Walks the payload without building any record; throws CacheDamaged where
// ParseCataloguePayload would.
void CheckCachePayload(const QByteArray& payload);

// Reads the whole payload, calling `onItem` for every item once it is read
// (in list order). The items' ProductType and ProductName texts share their
// data with earlier equal texts, which saves two allocations per item. Throws
// CacheDamaged as ParseCachePayload does.
CatalogueCache ParseCataloguePayload(const QByteArray& payload,
                                     const std::function<void(const ItemDetails&)>& onItem = {});
