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
