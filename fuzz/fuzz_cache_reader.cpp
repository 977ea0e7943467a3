// Fuzz target for the cache reader. Each input is tried both as a whole
// cache file (inflate, then parse) and as an inflated payload, so that
// mutations reach the parser without first having to fix the zlib checksum.
// Built with libFuzzer (make fuzz) and, in every build, as a replay of its
// seeds and their damaged copies (fuzz_replay.cpp), so that it cannot rot.
//
// Beyond "no crash, no overread": the only exception allowed out of the reader
// is CacheDamaged, and whatever parses must rebuild to exactly the same bytes.

#include "catalogue/cache_check.h"
#include "catalogue/cache_json.h"
#include "catalogue/cache_reader.h"
#include "catalogue/cache_writer.h"

#include <QBuffer>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr qint64 kFuzzPayloadCap = qint64(256) << 20;

void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "fuzz_cache_reader: %s\n", what);
        std::abort();
    }
}

void ParseAndRebuild(const QByteArray& payload) {
    CatalogueCache cache;
    try {
        cache = ParseCachePayload(payload);
    } catch (const CacheDamaged&) {
        return;
    }
    const QByteArray rebuilt = BuildCachePayload(cache.Header, cache.productTypes,
                                                 cache.productNames, cache.items, cache.localNames);
    Check(rebuilt == payload, "a parsed payload does not rebuild to the same bytes");
    Check(!CacheToJson(cache).isEmpty(), "empty JSON");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    ParseAndRebuild(input);

    QByteArray payload;
    try {
        // Within the loader's own limits, and a fuzzer's memory besides: a
        // small file that counts millions of items may inflate to gigabytes
        // as a catalogue of that many could.
        MemoryInput prefixInput(input);
        const qint64 cap = ReadPayloadPrefix(prefixInput, QString()).cap;
        payload = InflateCache(input, {}, std::min(cap, kFuzzPayloadCap));
    } catch (const CacheDamaged&) {
        return 0;
    }
    ParseAndRebuild(payload);

    // What we write must read back.
    QBuffer file;
    file.open(QIODevice::WriteOnly);
    CompressCachePayload(payload, file);
    Check(InflateCache(file.data()) == payload, "a compressed payload does not inflate back");
    return 0;
}
