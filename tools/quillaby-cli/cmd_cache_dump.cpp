/*
 * Converts a catalogue cache file to JSON in memory and writes it to stdout in one go, so a file
 * that cannot be read leaves stdout empty.
 */
#include "commands.h"

#include "catalogue/cache_json.h"
#include "catalogue/cache_reader.h"

#include <cstdio>

namespace {

int CacheDump(const CliInvocation& args) {
    const QString command = args.Command().name;
    QByteArray json;
    try {
        json = CacheToJson(ReadCatalogueCacheFile(args.Positional().first()));
    } catch (const std::exception& e) {
        return CliFail(command, QString::fromUtf8(e.what()));
    }
    // Output is buffered, so a full disk may not show until the flush; both results are checked.
    if (std::fwrite(json.constData(), 1, size_t(json.size()), stdout) != size_t(json.size()) ||
        std::fflush(stdout) != 0)
        return CliFail(command, QStringLiteral("cannot write the output"));
    return 0;
}

} // namespace

CliCommand CacheDumpCommand() {
    return {QStringLiteral("cache-dump"),
            QStringLiteral("print a LocalCache.db as JSON"),
            {},
            QStringLiteral("FILE"),
            1,
            1,
            CacheDump};
}
