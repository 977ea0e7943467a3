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
    // Before a new file is checked while a catalogue is shown: work on the
    // shown one that a new one makes pointless can stop.
    std::function<void()> checking;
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
// changed. The new catalogue is the inflated file plus a few bytes an item.
// When `lists` hold items, the file is checked first with a few megabytes
// of it in memory beside them, and its payload is inflated only once they
// are let go (`replacing` is called then); product types start with the
// pseudo-type "All" (ID 0).
CatalogueLoad LoadCatalogueCache(Info& info, const BrowsedCatalogue& lists,
                                 const CatalogueLoadHooks& hooks = {});
