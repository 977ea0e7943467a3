/*
 * Computes the MD4 digests of many messages by running up to eight of them side by side. Md4Many
 * takes the messages in batches, has CompressLanes work through their whole 64-byte blocks, and
 * finishes each tail and padding with the plain MD4 routines. The eight-lane compression is
 * reached through g_blocks8, which starts at a routine that picks a form for the processor and
 * stores it there. Md4SwapBlocks8 replaces that shared pointer.
 */
#include "hashing/md4_lanes.h"

#include "hashing/cpu_features.h"
#include "hashing/md4_blocks.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#if defined(__SSE2__)
#include "hashing/md4_lanes_x86.h"

namespace {
// Two groups of four lanes, each in a 128-bit register. The groups are
// independent, so one runs while the other waits for its last result.
struct Sse2Ops {
    // lo holds lanes 0 to 3 and hi lanes 4 to 7, the order Load and Store keep in memory.
    struct V {
        __m128i lo, hi;
    };
    static V Load(const uint32_t* p) {
        return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4))};
    }
    static void Store(uint32_t* p, V v) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v.lo);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 4), v.hi);
    }
    static V Set1(uint32_t w) {
        const __m128i x = _mm_set1_epi32(static_cast<int>(w));
        return {x, x};
    }
    static V Add(V x, V y) { return {_mm_add_epi32(x.lo, y.lo), _mm_add_epi32(x.hi, y.hi)}; }
    static V And(V x, V y) { return {_mm_and_si128(x.lo, y.lo), _mm_and_si128(x.hi, y.hi)}; }
    static V Xor(V x, V y) { return {_mm_xor_si128(x.lo, y.lo), _mm_xor_si128(x.hi, y.hi)}; }
    // SSE2 has no rotate instruction, so a second shift brings the bits lost at the top back in at
    // the bottom.
    template <int s> static V Rotl(V x) {
        return {_mm_or_si128(_mm_slli_epi32(x.lo, s), _mm_srli_epi32(x.lo, 32 - s)),
                _mm_or_si128(_mm_slli_epi32(x.hi, s), _mm_srli_epi32(x.hi, 32 - s))};
    }
    static V F(V b, V c, V d) { return Xor(d, And(b, Xor(c, d))); }
    static void Words(const uint8_t* const lanes[8], size_t offset, V x[16]) {
        auto row = [&](int lane, int q) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes[lane] + offset + 16 * q));
        };
        // Each pass turns 16 bytes of every lane into four words: q = 2 reads bytes 32 to 47 and
        // fills x[8] to x[11]. x86 is little-endian, as MD4 words are, so no bytes are swapped.
        for (int q = 0; q < 4; ++q) {
            __m128i lo[4], hi[4];
            Transpose4(row(0, q), row(1, q), row(2, q), row(3, q), lo);
            Transpose4(row(4, q), row(5, q), row(6, q), row(7, q), hi);
            for (int j = 0; j < 4; ++j)
                x[4 * q + j] = {lo[j], hi[j]};
        }
    }
};
} // namespace

void Md4Blocks8Sse2(uint32_t state[4][8], const uint8_t* const lanes[8], size_t blocks) {
    Md4Blocks8X86<Sse2Ops>(state, lanes, blocks);
}
#endif

void Md4Blocks8Portable(uint32_t state[4][8], const uint8_t* const lanes[8], size_t blocks) {
    for (int lane = 0; lane < 8; ++lane) {
        uint32_t words[4] = {state[0][lane], state[1][lane], state[2][lane], state[3][lane]};
        Md4BlocksScalar(words, lanes[lane], blocks);
        for (int w = 0; w < 4; ++w)
            state[w][lane] = words[w];
    }
}

bool Md4CpuHasAvx2() {
    return cpu::Detect().avx2;
}
bool Md4CpuHasAvx512() {
    return cpu::Detect().avx512vl;
}

namespace {

Md4Blocks8Fn BestBlocks8() {
    // AVX-512 is asked for first: a processor that has it also has AVX2 and would otherwise stop
    // at the AVX2 form.
    if (Md4CpuHasAvx512())
        return &Md4Blocks8Avx512;
    if (Md4CpuHasAvx2())
        return &Md4Blocks8Avx2;
#if defined(__SSE2__)
    return &Md4Blocks8Sse2;
#else
    return &Md4Blocks8Portable;
#endif
}

// Picks the form on first use, so no static initialiser order matters.
void Md4Blocks8FirstUse(uint32_t state[4][8], const uint8_t* const lanes[8], size_t blocks);

std::atomic<Md4Blocks8Fn> g_blocks8{&Md4Blocks8FirstUse};

void Md4Blocks8FirstUse(uint32_t state[4][8], const uint8_t* const lanes[8], size_t blocks) {
    Md4Blocks8Fn best = BestBlocks8();
    Md4Blocks8Fn expected = &Md4Blocks8FirstUse;
    // Stores the choice only while the pointer is still the first-use routine, so a form set
    // meanwhile by Md4SwapBlocks8 stays. Threads that race here reach the same choice, and relaxed
    // order suffices because no other data is published with the pointer.
    g_blocks8.compare_exchange_strong(expected, best, std::memory_order_relaxed);
    best(state, lanes, blocks);
}

constexpr size_t kLanes = 8;

struct Lane {
    const uint8_t* data;
    size_t blocks; // whole blocks still to compress
    uint32_t state[4];
};

// Compresses every whole block of up to eight lanes. While two or more lanes
// have blocks left they run together for as many blocks as the shortest has;
// the unused register lanes repeat a running one and are thrown away. A lone
// lane runs faster in the plain form.
void CompressLanes(Lane* lanes, size_t count, Md4Blocks8Fn blocks8) {
    // Each pass finishes at least the shortest running lane. With 5, 3 and 3 blocks, the first
    // pass runs 3 blocks of all three together, and the second finds one lane with 2 blocks left
    // for the plain form.
    for (;;) {
        Lane* running[kLanes];
        size_t n = 0;
        size_t step = 0;
        for (size_t i = 0; i < count; ++i) {
            if (lanes[i].blocks == 0)
                continue;
            step = n == 0 ? lanes[i].blocks : std::min(step, lanes[i].blocks);
            running[n++] = &lanes[i];
        }
        if (n == 0)
            return;
        if (n == 1) {
            Md4BlocksScalar(running[0]->state, running[0]->data, running[0]->blocks);
            running[0]->blocks = 0;
            return;
        }
        uint32_t state[4][kLanes];
        const uint8_t* data[kLanes];
        for (size_t j = 0; j < kLanes; ++j) {
            // With three running lanes, slots 3 to 7 repeat running[2]; the compression reads
            // through all eight pointers, so each must have step blocks behind it.
            const Lane& lane = *running[std::min(j, n - 1)];
            for (int w = 0; w < 4; ++w)
                state[w][j] = lane.state[w];
            data[j] = lane.data;
        }
        blocks8(state, data, step);
        for (size_t j = 0; j < n; ++j) {
            for (int w = 0; w < 4; ++w)
                running[j]->state[w] = state[w][j];
            running[j]->data += 64 * step;
            running[j]->blocks -= step;
        }
    }
}

} // namespace

Md4Blocks8Fn Md4SwapBlocks8(Md4Blocks8Fn blocks) {
    Md4Blocks8Fn previous = g_blocks8.exchange(blocks ? blocks : BestBlocks8());
    // The first-use routine is not handed out; the caller gets the form it would have picked.
    return previous == &Md4Blocks8FirstUse ? BestBlocks8() : previous;
}

void Md4Many(const uint8_t* const messages[], const size_t lengths[], size_t count,
             Md4Digest digests[]) {
    const Md4Blocks8Fn blocks8 = g_blocks8.load(std::memory_order_relaxed);
    for (size_t first = 0; first < count; first += kLanes) {
        const size_t n = std::min(kLanes, count - first);
        Lane lanes[kLanes];
        for (size_t i = 0; i < n; ++i) {
            Md4Context start;
            Md4Init(&start);
            lanes[i].data = messages[first + i];
            lanes[i].blocks = lengths[first + i] / 64;
            std::memcpy(lanes[i].state, start.state, sizeof start.state);
        }
        CompressLanes(lanes, n, blocks8);
        // The tail of each message and the padding, through the plain form.
        for (size_t i = 0; i < n; ++i) {
            const size_t length = lengths[first + i];
            // For 150 bytes, whole is 128 and the tail 22. The tail is located from the message
            // itself, because CompressLanes does not advance data for a lane it finishes alone.
            const size_t whole = length - length % 64;
            Md4Context ctx;
            std::memcpy(ctx.state, lanes[i].state, sizeof ctx.state);
            // The bit count must cover the compressed blocks before Md4Update runs, which derives
            // its buffer position from it, here 0; Md4Final later stores the count after the
            // padding.
            const uint64_t bits = static_cast<uint64_t>(whole) * 8;
            ctx.count[0] = static_cast<uint32_t>(bits);
            ctx.count[1] = static_cast<uint32_t>(bits >> 32);
            Md4Update(&ctx, messages[first + i] + whole, static_cast<uint32_t>(length % 64));
            Md4Final(&ctx, digests[first + i].data());
        }
    }
}
