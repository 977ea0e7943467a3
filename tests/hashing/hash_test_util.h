#pragma once

// Helpers shared by the hashing tests: reproducible data and feeding a
// computation in pieces of chosen sizes.

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

namespace hashtest {

// xorshift32 words, little-endian. The same generator in a few lines of Python
// produced the files whose digests other tools confirmed.
inline QByteArray PatternBytes(qsizetype length, uint32_t seed = 0x9E3779B9u) {
    QByteArray out(length, Qt::Uninitialized);
    uint32_t s = seed;
    for (qsizetype i = 0; i < length; i += 4) {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        for (qsizetype b = 0; b < 4 && i + b < length; ++b)
            out[i + b] = static_cast<char>(s >> (8 * b));
    }
    return out;
}

// How to cut the input: 0 = all at once, n > 0 = pieces of n bytes,
// -1 = pseudo-random pieces of 0 to 200 bytes (empty updates included).
inline void FeedInPieces(const QByteArray& data, int piece,
                         const std::function<void(const uint8_t*, size_t)>& update) {
    const auto* p = reinterpret_cast<const uint8_t*>(data.constData());
    const size_t total = static_cast<size_t>(data.size());
    std::mt19937 random(12345);
    size_t at = 0;
    do {
        size_t n = total - at;
        if (piece > 0)
            n = std::min<size_t>(n, static_cast<size_t>(piece));
        else if (piece < 0)
            n = std::min<size_t>(n, random() % 201);
        update(p + at, n);
        at += n;
    } while (at < total);
}

inline const std::vector<int>& PieceSizes() {
    static const std::vector<int> sizes = {0, 1, 63, 64, 65, 4096, -1};
    return sizes;
}

inline const uint8_t* Bytes(const QByteArray& data) {
    return reinterpret_cast<const uint8_t*>(data.constData());
}

} // namespace hashtest
