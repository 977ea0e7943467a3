#pragma once

// Internal to the md4_lanes*.cpp files: the eight-lane MD4 rounds for x86, one
// message per lane. Each file instantiates them with the operations of its
// instruction set and is built with its own compiler flags, so everything
// here stays in an unnamed namespace: no copy built for one instruction set
// may stand in for another at link time.

#include "hashing/md4_blocks.h"

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace {

// Four words of four lanes, rows in, columns out: x[j] gets word j of r0..r3.
inline void Transpose4(__m128i r0, __m128i r1, __m128i r2, __m128i r3, __m128i x[4]) {
    const __m128i t0 = _mm_unpacklo_epi32(r0, r1), t1 = _mm_unpacklo_epi32(r2, r3);
    const __m128i t2 = _mm_unpackhi_epi32(r0, r1), t3 = _mm_unpackhi_epi32(r2, r3);
    x[0] = _mm_unpacklo_epi64(t0, t1);
    x[1] = _mm_unpackhi_epi64(t0, t1);
    x[2] = _mm_unpacklo_epi64(t2, t3);
    x[3] = _mm_unpackhi_epi64(t2, t3);
}

// Ops supplies the vector type V holding one word of each of the eight lanes
// and: Load/Store of eight words, Set1, Add, And, Xor, Rotl<s>, F(b, c, d) =
// (b AND c) OR (NOT b AND d), and Words(lanes, offset, x), which fills x[k]
// with word k of the 64-byte block at `offset` of every lane.
template <class Ops>
inline void Md4Blocks8X86(uint32_t state[4][8], const uint8_t* const lanes[8], size_t blocks) {
    using V = typename Ops::V;
    V a = Ops::Load(state[0]), b = Ops::Load(state[1]);
    V c = Ops::Load(state[2]), d = Ops::Load(state[3]);
    const V k2 = Ops::Set1(0x5A827999u), k3 = Ops::Set1(0x6ED9EBA1u);
    for (size_t offset = 0; blocks > 0; --blocks, offset += 64) {
        V x[16];
        Ops::Words(lanes, offset, x);
        const V a0 = a, b0 = b, c0 = c, d0 = d;
        // As in the scalar form, only the last operations of a step wait for
        // b, the word the step before made: G is (c AND d) plus (b AND (c XOR
        // d)), H is b XOR (c XOR d).
#define FF(a, b, c, d, k, s) a = Ops::template Rotl<s>(Ops::Add(Ops::Add(a, x[k]), Ops::F(b, c, d)))
#define GG(a, b, c, d, k, s)                                                                       \
    a = Ops::template Rotl<s>(Ops::Add(Ops::Add(Ops::Add(a, x[k]), Ops::Add(k2, Ops::And(c, d))),  \
                                       Ops::And(b, Ops::Xor(c, d))))
#define HH(a, b, c, d, k, s)                                                                       \
    a = Ops::template Rotl<s>(                                                                     \
        Ops::Add(Ops::Add(a, Ops::Add(x[k], k3)), Ops::Xor(b, Ops::Xor(c, d))))
        MD4_STEPS(FF, GG, HH)
#undef HH
#undef GG
#undef FF
        a = Ops::Add(a, a0);
        b = Ops::Add(b, b0);
        c = Ops::Add(c, c0);
        d = Ops::Add(d, d0);
    }
    Ops::Store(state[0], a);
    Ops::Store(state[1], b);
    Ops::Store(state[2], c);
    Ops::Store(state[3], d);
}

#if defined(__AVX2__)
// Eight lanes in one 256-bit register. Lane i and lane i + 4 share a load, one
// in each half, so the 4x4 transpose within the halves puts the lanes in
// order.
struct Avx2Base {
    using V = __m256i;
    static V Load(const uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const V*>(p)); }
    static void Store(uint32_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<V*>(p), v); }
    static V Set1(uint32_t w) { return _mm256_set1_epi32(static_cast<int>(w)); }
    static V Add(V x, V y) { return _mm256_add_epi32(x, y); }
    static V And(V x, V y) { return _mm256_and_si256(x, y); }
    static V Xor(V x, V y) { return _mm256_xor_si256(x, y); }
    static void Words(const uint8_t* const lanes[8], size_t offset, V x[16]) {
        for (int q = 0; q < 4; ++q) {
            V r[4];
            for (int i = 0; i < 4; ++i) {
                const __m128i lo =
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes[i] + offset + 16 * q));
                const __m128i hi = _mm_loadu_si128(
                    reinterpret_cast<const __m128i*>(lanes[i + 4] + offset + 16 * q));
                r[i] = _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
            }
            const V t0 = _mm256_unpacklo_epi32(r[0], r[1]), t1 = _mm256_unpacklo_epi32(r[2], r[3]);
            const V t2 = _mm256_unpackhi_epi32(r[0], r[1]), t3 = _mm256_unpackhi_epi32(r[2], r[3]);
            x[4 * q + 0] = _mm256_unpacklo_epi64(t0, t1);
            x[4 * q + 1] = _mm256_unpackhi_epi64(t0, t1);
            x[4 * q + 2] = _mm256_unpacklo_epi64(t2, t3);
            x[4 * q + 3] = _mm256_unpackhi_epi64(t2, t3);
        }
    }
};
#endif

} // namespace
