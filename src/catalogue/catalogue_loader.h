#pragma once

#include "catalogue/cache_reader.h"
#include "catalogue/info.h"

#include <functional>

// The catalogue a window browses: the four lists the cache loader fills.
struct BrowsedCatalogue {
    ProductTypes& productTypes;
    ProductNames& productNames;
    Items& items;
    LocalNames& localNames;
};

// What a view of the catalogue is told while the loader replaces it.
struct CatalogueLoadHooks {
    // Between decompressed blocks: the window handles its pending events.
    CacheProgress pumpEvents;
    // Right before the lists are emptied: whatever points into them must go.
    std::function<void()> replacing;
};

enum class CatalogueLoad {
    Missing,     // no cache file: nothing changed
    OtherFormat, // a cache for another catalogue format: ignored, nothing changed
    Loaded,      // Info's date and links and the four lists are the file's
};

// Reads the cache at info.LocalCachePath into `lists`. A cache of another
// format version than info.DatabaseVersion is ignored, whatever follows its
// header. A damaged or unreadable one throws CacheError before anything is
// changed. The new catalogue is the inflated file plus a few bytes an item,
// which is all that is held beside the old one until the lists are replaced;
// product types start with the pseudo-type "All" (ID 0).
CatalogueLoad LoadCatalogueCache(Info& info, const BrowsedCatalogue& lists,
                                 const CatalogueLoadHooks& hooks = {});
