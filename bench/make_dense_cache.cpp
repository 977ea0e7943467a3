// Writes the densest catalogue caches a small file can hold, to see what the
// window makes of them (dense_cache_bench.sh):
//   make_dense_cache FOLDER
// Each file holds every section at its limit or as many records as the
// payload cap of a 4 MB file allows, with texts that compress to nothing.

#include "catalogue/cache_writer.h"

#include <QDir>
#include <QFileInfo>
#include <cstdio>

namespace {

// The sections with the given numbers of records, one-letter names; with
// `sameIds` every product type has ID 1, which compresses to nothing.
CatalogueCache Dense(quint32 types, quint32 names, quint32 languages, quint32 items, bool sameIds) {
    CatalogueCache c;
    c.Header.DatabaseVersion.Set(1, 0, 0, 12);
    for (quint32 i = 1; i <= types; ++i)
        c.productTypes.Add({sameIds ? 1 : i, QStringLiteral("T"), nullptr});
    for (quint32 i = 1; i <= names; ++i)
        c.productNames.Add({i, 1 + i % types, QStringLiteral("N"), nullptr});
    for (quint32 i = 0; i < items; ++i) {
        ItemDetails it;
        it.ID = i + 1;
        it.LCID = 1 + i % languages;
        it.ProductTypeID = 1 + i % types;
        it.ProductNameID = 1 + i % names;
        c.items.Add(it);
    }
    for (quint32 i = 1; i <= languages; ++i)
        c.localNames.Add({QStringLiteral("L"), i});
    return c;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_dense_cache FOLDER\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!dir.mkpath(QStringLiteral(".")))
        return 1;
    // A 4 MB file inflates to 128 MB at most; an empty item takes 64 bytes.
    const struct {
        const char* name;
        quint32 types, names, languages, items;
        bool sameIds;
    } files[] = {
        {"sections-at-their-limits", cache_format::kMaxProductTypes, cache_format::kMaxProductNames,
         cache_format::kMaxLanguages, 0, false},
        {"empty-items", 1, 1, 1, 1'750'000, false},
        {"everything", cache_format::kMaxProductTypes, cache_format::kMaxProductNames,
         cache_format::kMaxLanguages, 400'000, false},
        // Past the limit: refused as damaged, before any record is made.
        {"four-million-types", 4'000'000, 1, 1, 0, true},
    };
    try {
        for (const auto& f : files) {
            const CatalogueCache c = Dense(f.types, f.names, f.languages, f.items, f.sameIds);
            const QString path = dir.filePath(QString::fromLatin1(f.name) + QStringLiteral(".db"));
            WriteCatalogueCache(path, c.Header, c.productTypes, c.productNames, c.items,
                                c.localNames);
            std::printf("%s %lld\n", qPrintable(path), QFileInfo(path).size());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_dense_cache: %s\n", e.what());
        return 1;
    }
    return 0;
}
