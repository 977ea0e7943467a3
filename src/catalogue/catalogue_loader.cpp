#include "catalogue/catalogue_loader.h"

#include "catalogue/cache_check.h"
#include "platform/page_memory.h"

#include <QFile>

namespace {

void LetGo(const BrowsedCatalogue& lists, const CatalogueLoadHooks& hooks) {
    if (hooks.replacing)
        hooks.replacing();
    lists.productTypes.Clear();
    lists.productNames.Clear();
    lists.items.Clear();
    lists.localNames.Clear();
    ReleaseFreeHeapPages();
}

void Fill(Info& info, const BrowsedCatalogue& lists, CatalogueCache& cache) {
    info.DatabaseUpdate = cache.Header.DatabaseUpdate;
    info.ApplicationUpdateLink = cache.Header.ApplicationUpdateLink;
    info.HelpLink = cache.Header.HelpLink;
    lists.productTypes.Add(ProductTypeDetails{0, QStringLiteral("All"), nullptr});
    for (auto* n = cache.productTypes.Head(); n; n = n->next.get())
        lists.productTypes.Add(std::move(n->record));
    lists.productNames = std::move(cache.productNames);
    lists.items = std::move(cache.items);
    lists.localNames = std::move(cache.localNames);
    lists.productTypes.First();
}

// Nothing on show: the file is inflated whole and walked once.
CatalogueLoad LoadAtOnce(Info& info, const BrowsedCatalogue& lists, const CatalogueLoadHooks& hooks,
                         QFile& file) {
    QByteArray fileBytes =
        ReadCompressedCache(file, hooks.pumpEvents, cache_format::kMaxPayloadSize);
    const PayloadPrefix prefix = WhileHandlingEvents(hooks.pumpEvents, [&] {
        MemoryInput input(fileBytes);
        return ReadPayloadPrefix(input, info.DatabaseVersion.Text());
    });
    if (!prefix.versionRead)
        return CatalogueLoad::OtherFormat;
    QByteArray payload = InflateCache(fileBytes, hooks.pumpEvents, prefix.cap);
    fileBytes = QByteArray();
    // A damaged file throws here, before anything is changed.
    CatalogueCache cache = ParseCachePayload(payload, hooks.pumpEvents);
    payload = QByteArray(); // the items hold it now
    LetGo(lists, hooks);
    Fill(info, lists, cache);
    return CatalogueLoad::Loaded;
}

// A catalogue on show stays until the file is known to be sound, and the two
// payloads are never held at once: the file is read and checked as it is
// inflated, a few megabytes at a time, the shown catalogue let go, and only
// then the new payload inflated whole, from the same open file.
CatalogueLoad LoadInPlaceOfShown(Info& info, const BrowsedCatalogue& lists,
                                 const CatalogueLoadHooks& hooks, QFile& file) {
    if (hooks.checking)
        hooks.checking();
    const CheckedCache checked = WhileHandlingEvents(hooks.pumpEvents, [&] {
        FileInput input(file);
        const QString version = info.DatabaseVersion.Text();
        const PayloadPrefix prefix = ReadPayloadPrefix(input, version);
        return prefix.versionRead ? CheckCacheStream(input, version, prefix.cap) : CheckedCache{};
    });
    if (!checked.walked)
        return CatalogueLoad::OtherFormat;
    LetGo(lists, hooks);
    if (!file.seek(0))
        throw CacheError(
            QString(QStringLiteral("Cannot read the catalogue cache: ") + file.errorString())
                .toStdString());
    QByteArray fileBytes = ReadCompressedCache(file, hooks.pumpEvents, checked.payloadSize);
    QByteArray payload = WhileHandlingEvents(
        hooks.pumpEvents, [&] { return InflateCheckedCache(fileBytes, checked); });
    fileBytes = QByteArray();
    CatalogueCache cache = ParseCachePayload(payload, hooks.pumpEvents);
    payload = QByteArray();
    Fill(info, lists, cache);
    return CatalogueLoad::Loaded;
}

} // namespace

CatalogueLoad LoadCatalogueCache(Info& info, const BrowsedCatalogue& lists,
                                 const CatalogueLoadHooks& hooks) {
    if (hooks.pumpEvents)
        hooks.pumpEvents();
    QFile file;
    try {
        OpenCacheFile(info.LocalCachePath, file);
    } catch (const CacheMissing&) {
        return CatalogueLoad::Missing;
    }
    if (lists.items.Count() == 0)
        return LoadAtOnce(info, lists, hooks, file);
    return LoadInPlaceOfShown(info, lists, hooks, file);
}
