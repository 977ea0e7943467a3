// Writes a few sound caches, as files and as raw payloads, into the folder
// given on the command line: the starting corpus for fuzz_cache_reader.

#include "catalogue/cache_writer.h"

#include <QDir>
#include <QFile>
#include <cstdio>

namespace {

// Builds one seed catalogue from the index alone, so the same arguments give equal contents each
// time. With no items only the version is set. Otherwise there are two product types, two product
// names, the items, and one language, or two with `unicode`.
CatalogueCache Catalogue(int items, bool unicode) {
    CatalogueCache c;
    c.Header.DatabaseVersion.Set(1, 0, 0, 12);
    if (items == 0)
        return c; // the smallest cache: every text empty, every section empty
    c.Header.DatabaseUpdate = 45123.5;
    c.Header.ApplicationUpdateLink = QStringLiteral("https://example.org/update");
    c.Header.HelpLink = QStringLiteral("https://example.org/help");
    c.productTypes.Add({1, QStringLiteral("Operating Systems"), nullptr});
    // The emoji lies outside the basic plane and takes two UTF-16 code units, so this seed also
    // holds a surrogate pair.
    c.productTypes.Add(
        {2, unicode ? QString::fromUtf8("开发工具 😀") : QStringLiteral("Tools"), nullptr});
    c.productNames.Add({10, 1, QStringLiteral("Server | Datacenter"), nullptr});
    c.productNames.Add({11, 2, QStringLiteral("Studio \"Pro\""), nullptr});
    for (int i = 0; i < items; ++i) {
        ItemDetails it;
        it.ID = quint32(100 + i);
        it.DetailsName = QStringLiteral("Item %1").arg(i);
        it.FileName = QStringLiteral("file%1.iso").arg(i);
        it.DatePosted = 40000.25 + i;
        // The 39 fixed characters and one digit make the 40 of a SHA-1 in hex. `i % 10` keeps the
        // digit single, so the width holds for any count; the CRC (7 + 1) and FileID (31 + 1) are
        // built the same way.
        it.SHA1 = QStringLiteral("DA39A3EE5E6B4B0D3255BFEF95601890AFD8070%1").arg(i % 10);
        it.ISOCRC = QStringLiteral("0000000%1").arg(i % 10);
        it.LCID = i % 2 ? 1033 : 0;
        it.FileSize = QString::number(1000 * i);
        // Items 0, 3, 6 and so on keep an empty FileID, so the seed "one", which has only item 0,
        // holds none at all.
        if (i % 3)
            it.FileID = QStringLiteral("31D6CFE0D16AE931B73C59D7E0C089C%1").arg(i % 10);
        // Even items get type 1 and name 10, odd ones type 2 and name 11, which matches the types
        // those names were added under above.
        it.ProductTypeID = 1 + i % 2;
        it.ProductNameID = 10 + i % 2;
        it.LastUpdate = 44000.75 + i;
        it.ProductType = QStringLiteral("Operating Systems");
        it.ProductName = unicode ? QString::fromUtf8("中文 Server") : QStringLiteral("Server");
        c.items.Add(std::move(it));
    }
    c.localNames.Add({QStringLiteral("English (United States)"), 1033});
    if (unicode)
        c.localNames.Add({QString::fromUtf8("中文(中国)"), 2052});
    return c;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_cache_seeds FOLDER\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    // Creates the folder itself with any missing parents, and also succeeds when it is already
    // there.
    if (!dir.mkpath(QStringLiteral(".")))
        return 1;
    const struct {
        const char* name;
        int items;
        bool unicode;
    } seeds[] = {{"empty", 0, false}, {"one", 1, false}, {"unicode", 3, true}, {"ten", 10, false}};
    try {
        // Each seed becomes two files from the same catalogue, such as one.db (compressed) and
        // one.payload (the bare bytes).
        for (const auto& s : seeds) {
            const CatalogueCache c = Catalogue(s.items, s.unicode);
            const QString base = dir.filePath(QString::fromLatin1(s.name));
            WriteCatalogueCache(base + QStringLiteral(".db"), c.Header, c.productTypes,
                                c.productNames, c.items, c.localNames);
            QFile payload(base + QStringLiteral(".payload"));
            if (!payload.open(QIODevice::WriteOnly))
                return 1;
            payload.write(
                BuildCachePayload(c.Header, c.productTypes, c.productNames, c.items, c.localNames));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_cache_seeds: %s\n", e.what());
        return 1;
    }
    return 0;
}
