#pragma once

#include <cstddef>
#include <cstdint>

// Internal to the hashing library: the MD4 compression of whole 64-byte
// blocks, of one message or of eight side by side.

void Md4BlocksScalar(uint32_t state[4], const uint8_t* data, size_t blocks);

// Advances eight messages by `blocks` blocks each. state[w][i] is chaining
// word w of lane i (one SIMD register per word); lanes[i] the bytes of lane i.
// Lanes may share their bytes. Every form gives the same results.
using Md4Blocks8Fn = void (*)(uint32_t state[4][8], const uint8_t* const lanes[8], size_t blocks);

// One lane after the other: for processors without the SIMD forms.
void Md4Blocks8Portable(uint32_t state[4][8], const uint8_t* const lanes[8], size_t blocks);
#if defined(__SSE2__)
// Two groups of four lanes in 128-bit registers, interleaved.
void Md4Blocks8Sse2(uint32_t state[4][8], const uint8_t* const lanes[8], size_t blocks);
#endif
// 256-bit registers; only valid when Md4CpuHasAvx2() is true.
void Md4Blocks8Avx2(uint32_t state[4][8], const uint8_t* const lanes[8], size_t blocks);
bool Md4CpuHasAvx2();
// 256-bit registers with the AVX-512 rotate and ternary logic; only valid
// when Md4CpuHasAvx512() is true.
void Md4Blocks8Avx512(uint32_t state[4][8], const uint8_t* const lanes[8], size_t blocks);
bool Md4CpuHasAvx512();

// Replaces the eight-lane compression Md4Many uses and returns the previous
// one, so tests can run every form through it. nullptr restores the
// automatic choice.
Md4Blocks8Fn Md4SwapBlocks8(Md4Blocks8Fn blocks);

// The 48 steps of one block in order, for each form's own FF, GG and HH
// (given a, b, c, d, the message word's index and the rotation).
#define MD4_STEPS(FF, GG, HH)                                                                      \
    FF(a, b, c, d, 0, 3);                                                                          \
    FF(d, a, b, c, 1, 7);                                                                          \
    FF(c, d, a, b, 2, 11);                                                                         \
    FF(b, c, d, a, 3, 19);                                                                         \
    FF(a, b, c, d, 4, 3);                                                                          \
    FF(d, a, b, c, 5, 7);                                                                          \
    FF(c, d, a, b, 6, 11);                                                                         \
    FF(b, c, d, a, 7, 19);                                                                         \
    FF(a, b, c, d, 8, 3);                                                                          \
    FF(d, a, b, c, 9, 7);                                                                          \
    FF(c, d, a, b, 10, 11);                                                                        \
    FF(b, c, d, a, 11, 19);                                                                        \
    FF(a, b, c, d, 12, 3);                                                                         \
    FF(d, a, b, c, 13, 7);                                                                         \
    FF(c, d, a, b, 14, 11);                                                                        \
    FF(b, c, d, a, 15, 19);                                                                        \
    GG(a, b, c, d, 0, 3);                                                                          \
    GG(d, a, b, c, 4, 5);                                                                          \
    GG(c, d, a, b, 8, 9);                                                                          \
    GG(b, c, d, a, 12, 13);                                                                        \
    GG(a, b, c, d, 1, 3);                                                                          \
    GG(d, a, b, c, 5, 5);                                                                          \
    GG(c, d, a, b, 9, 9);                                                                          \
    GG(b, c, d, a, 13, 13);                                                                        \
    GG(a, b, c, d, 2, 3);                                                                          \
    GG(d, a, b, c, 6, 5);                                                                          \
    GG(c, d, a, b, 10, 9);                                                                         \
    GG(b, c, d, a, 14, 13);                                                                        \
    GG(a, b, c, d, 3, 3);                                                                          \
    GG(d, a, b, c, 7, 5);                                                                          \
    GG(c, d, a, b, 11, 9);                                                                         \
    GG(b, c, d, a, 15, 13);                                                                        \
    HH(a, b, c, d, 0, 3);                                                                          \
    HH(d, a, b, c, 8, 9);                                                                          \
    HH(c, d, a, b, 4, 11);                                                                         \
    HH(b, c, d, a, 12, 15);                                                                        \
    HH(a, b, c, d, 2, 3);                                                                          \
    HH(d, a, b, c, 10, 9);                                                                         \
    HH(c, d, a, b, 6, 11);                                                                         \
    HH(b, c, d, a, 14, 15);                                                                        \
    HH(a, b, c, d, 1, 3);                                                                          \
    HH(d, a, b, c, 9, 9);                                                                          \
    HH(c, d, a, b, 5, 11);                                                                         \
    HH(b, c, d, a, 13, 15);                                                                        \
    HH(a, b, c, d, 3, 3);                                                                          \
    HH(d, a, b, c, 11, 9);                                                                         \
    HH(c, d, a, b, 7, 11);                                                                         \
    HH(b, c, d, a, 15, 15);
