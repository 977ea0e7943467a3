#include "hashing/crc32_paths.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

// Built with -mpclmul -msse4.1; only called after Crc32CpuHasClmul().
//
// Folding with carry-less multiplication (reflected bit order): four 128-bit
// lanes are folded forward by 512 bits per 64 input bytes, then merged into
// one lane, folded 128 bits at a time, and reduced to 32 bits by a Barrett
// reduction. The constants are powers of x modulo the CRC polynomial, bit
// reflected: x^(512+32) and x^(512-32) for the four-lane fold, x^(128+32)
// and x^(128-32) for the one-lane fold, x^64 for the 64-to-32 step, then
// floor(x^64 / P) and P itself.
namespace {
constexpr long long kFold512Lo = 0x154442bd4LL;
constexpr long long kFold512Hi = 0x1c6e41596LL;
constexpr long long kFold128Lo = 0x1751997d0LL;
constexpr long long kFold128Hi = 0x0ccaa009eLL;
constexpr long long kFold64 = 0x163cd6124LL;
constexpr long long kPoly = 0x1db710641LL;
constexpr long long kMu = 0x1f7011641LL;

inline __m128i Load(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// x * (lo, hi) folded onto `next`.
inline __m128i Fold(__m128i x, __m128i k, __m128i next) {
    const __m128i lo = _mm_clmulepi64_si128(x, k, 0x00);
    const __m128i hi = _mm_clmulepi64_si128(x, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(lo, hi), next);
}
} // namespace

uint32_t Crc32RawClmul(uint32_t raw, const uint8_t* data, size_t length) {
    if (length < 64)
        return Crc32RawSlicing8(raw, data, length);

    __m128i x0 = _mm_xor_si128(Load(data), _mm_cvtsi32_si128(static_cast<int>(raw)));
    __m128i x1 = Load(data + 16);
    __m128i x2 = Load(data + 32);
    __m128i x3 = Load(data + 48);
    data += 64;
    length -= 64;

    const __m128i k512 = _mm_set_epi64x(kFold512Hi, kFold512Lo);
    for (; length >= 64; length -= 64, data += 64) {
        x0 = Fold(x0, k512, Load(data));
        x1 = Fold(x1, k512, Load(data + 16));
        x2 = Fold(x2, k512, Load(data + 32));
        x3 = Fold(x3, k512, Load(data + 48));
    }

    const __m128i k128 = _mm_set_epi64x(kFold128Hi, kFold128Lo);
    __m128i x = Fold(x0, k128, x1);
    x = Fold(x, k128, x2);
    x = Fold(x, k128, x3);
    for (; length >= 16; length -= 16, data += 16)
        x = Fold(x, k128, Load(data));

    // 128 -> 64 bits: the low half, times x^(128-32), onto the high half.
    x = _mm_xor_si128(_mm_clmulepi64_si128(x, k128, 0x10), _mm_srli_si128(x, 8));

    // 64 -> 32 bits, appending the 32 zero bits the remainder needs.
    const __m128i mask32 = _mm_set_epi32(0, 0, 0, -1);
    const __m128i k64 = _mm_set_epi64x(0, kFold64);
    x = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x, mask32), k64, 0x00),
                      _mm_srli_si128(x, 4));

    // Barrett reduction to the 32-bit remainder.
    const __m128i poly = _mm_set_epi64x(kMu, kPoly);
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x, mask32), poly, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, mask32), poly, 0x00);
    x = _mm_xor_si128(x, t);
    raw = static_cast<uint32_t>(_mm_extract_epi32(x, 1));

    return Crc32RawSlicing8(raw, data, length);
}

#else

// Never chosen on other processors; kept so the library links everywhere.
uint32_t Crc32RawClmul(uint32_t raw, const uint8_t* data, size_t length) {
    return Crc32RawSlicing8(raw, data, length);
}

#endif
