#include "commands.h"

#include "catalogue/cache_json.h"
#include "catalogue/cache_reader.h"

#include <cstdio>

namespace {

int CacheDump(const QStringList& args) {
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: quillaby-cli cache-dump FILE\n");
        return 2;
    }
    QByteArray json;
    try {
        json = CacheToJson(ReadCatalogueCacheFile(args.first()));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quillaby-cli cache-dump: %s\n", e.what());
        return 1;
    }
    if (std::fwrite(json.constData(), 1, size_t(json.size()), stdout) != size_t(json.size()) ||
        std::fflush(stdout) != 0) {
        std::fprintf(stderr, "quillaby-cli cache-dump: cannot write the output\n");
        return 1;
    }
    return 0;
}

const CliRegistrar registrar({"cache-dump", "cache-dump FILE   print a LocalCache.db as JSON",
                              CacheDump});

} // namespace
