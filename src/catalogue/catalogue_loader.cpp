#include "catalogue/catalogue_loader.h"

CatalogueLoad LoadCatalogueCache(Info& info, const BrowsedCatalogue& lists,
                                 const CatalogueLoadHooks& hooks) {
    if (hooks.pumpEvents)
        hooks.pumpEvents();
    QByteArray payload;
    try {
        payload = ReadCacheFilePayload(info.LocalCachePath, hooks.pumpEvents);
    } catch (const CacheMissing&) {
        return CatalogueLoad::Missing;
    }
    const CatalogueCacheHeader header = ParseCacheHeader(payload);
    if (header.DatabaseVersion.Text() != info.DatabaseVersion.Text())
        return CatalogueLoad::OtherFormat;
    // A damaged file throws here, before anything is changed.
    CatalogueCache cache = ParseCachePayload(payload, hooks.pumpEvents);
    payload = QByteArray(); // the items hold it now

    info.DatabaseUpdate = header.DatabaseUpdate;
    info.ApplicationUpdateLink = header.ApplicationUpdateLink;
    info.HelpLink = header.HelpLink;

    if (hooks.replacing)
        hooks.replacing();
    lists.productTypes.Clear();
    lists.productNames.Clear();
    lists.items.Clear();
    lists.localNames.Clear();

    lists.productTypes.Add(ProductTypeDetails{0, QStringLiteral("All"), nullptr});
    for (auto* n = cache.productTypes.Head(); n; n = n->next.get())
        lists.productTypes.Add(std::move(n->record));
    lists.productNames = std::move(cache.productNames);
    lists.items = std::move(cache.items);
    lists.localNames = std::move(cache.localNames);
    lists.productTypes.First();
    return CatalogueLoad::Loaded;
}
