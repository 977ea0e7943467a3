/*
 * Computes SHA-1 over data that arrives in pieces. Sha1Init must come first; Sha1Update then
 * compresses full 64-byte groups and keeps a remainder in the context's buffer, and Sha1Final pads
 * that remainder and leaves the digest in the same buffer. Both reach the block routine through
 * Compress, which also counts blocks for the message length. The routine is a process-wide
 * pointer, g_blocks, chosen on first use and replaceable through Sha1SwapBlocks.
 */
#include "hashing/sha1.h"

#include "hashing/byte_order.h"
#include "hashing/cpu_features.h"
#include "hashing/sha1_blocks.h"

#include <atomic>
#include <bit>
#include <cstring>

// The message schedule is kept as a rolling window of sixteen words: word t
// overwrites word t - 16, which is no longer needed.
#define SHA1_LOAD(t) (w[t] = LoadBe32(data + 4 * (t)))
// Modulo 16, t + 13, t + 8 and t + 2 are words t - 3, t - 8 and t - 14. Step 16 reads w[13], w[8],
// w[2] and w[0], then overwrites w[0].
#define SHA1_EXPAND(t)                                                                             \
    (w[(t)&15] =                                                                                   \
         std::rotl(w[((t) + 13) & 15] ^ w[((t) + 8) & 15] ^ w[((t) + 2) & 15] ^ w[(t)&15], 1))
// A step changes just e and b. Instead of moving five values along, the next call names them one
// place round, so the updated e is passed as a. The roles return after five steps, so after all 80
// each variable again holds its own word.
#define SHA1_STEP(a, b, c, d, e, f, k, word)                                                       \
    do {                                                                                           \
        e += std::rotl(a, 5) + (f) + (k) + (word);                                                 \
        b = std::rotl(b, 30);                                                                      \
    } while (0)
#define R0(a, b, c, d, e, t)                                                                       \
    SHA1_STEP(a, b, c, d, e, (d ^ (b & (c ^ d))), 0x5A827999u, SHA1_LOAD(t))
#define R1(a, b, c, d, e, t)                                                                       \
    SHA1_STEP(a, b, c, d, e, (d ^ (b & (c ^ d))), 0x5A827999u, SHA1_EXPAND(t))
#define R2(a, b, c, d, e, t) SHA1_STEP(a, b, c, d, e, (b ^ c ^ d), 0x6ED9EBA1u, SHA1_EXPAND(t))
#define R3(a, b, c, d, e, t)                                                                       \
    SHA1_STEP(a, b, c, d, e, ((b & c) | (d & (b | c))), 0x8F1BBCDCu, SHA1_EXPAND(t))
#define R4(a, b, c, d, e, t) SHA1_STEP(a, b, c, d, e, (b ^ c ^ d), 0xCA62C1D6u, SHA1_EXPAND(t))

void Sha1BlocksPortable(uint32_t state[5], const uint8_t* data, size_t blocks) {
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    // Needs no clearing: in every block, steps 0 to 15 fill it before step 16 reads it.
    uint32_t w[16];
    for (; blocks > 0; --blocks, data += 64) {
        const uint32_t a0 = a, b0 = b, c0 = c, d0 = d, e0 = e;
        R0(a, b, c, d, e, 0);
        R0(e, a, b, c, d, 1);
        R0(d, e, a, b, c, 2);
        R0(c, d, e, a, b, 3);
        R0(b, c, d, e, a, 4);
        R0(a, b, c, d, e, 5);
        R0(e, a, b, c, d, 6);
        R0(d, e, a, b, c, 7);
        R0(c, d, e, a, b, 8);
        R0(b, c, d, e, a, 9);
        R0(a, b, c, d, e, 10);
        R0(e, a, b, c, d, 11);
        R0(d, e, a, b, c, 12);
        R0(c, d, e, a, b, 13);
        R0(b, c, d, e, a, 14);
        R0(a, b, c, d, e, 15);
        R1(e, a, b, c, d, 16);
        R1(d, e, a, b, c, 17);
        R1(c, d, e, a, b, 18);
        R1(b, c, d, e, a, 19);
        R2(a, b, c, d, e, 20);
        R2(e, a, b, c, d, 21);
        R2(d, e, a, b, c, 22);
        R2(c, d, e, a, b, 23);
        R2(b, c, d, e, a, 24);
        R2(a, b, c, d, e, 25);
        R2(e, a, b, c, d, 26);
        R2(d, e, a, b, c, 27);
        R2(c, d, e, a, b, 28);
        R2(b, c, d, e, a, 29);
        R2(a, b, c, d, e, 30);
        R2(e, a, b, c, d, 31);
        R2(d, e, a, b, c, 32);
        R2(c, d, e, a, b, 33);
        R2(b, c, d, e, a, 34);
        R2(a, b, c, d, e, 35);
        R2(e, a, b, c, d, 36);
        R2(d, e, a, b, c, 37);
        R2(c, d, e, a, b, 38);
        R2(b, c, d, e, a, 39);
        R3(a, b, c, d, e, 40);
        R3(e, a, b, c, d, 41);
        R3(d, e, a, b, c, 42);
        R3(c, d, e, a, b, 43);
        R3(b, c, d, e, a, 44);
        R3(a, b, c, d, e, 45);
        R3(e, a, b, c, d, 46);
        R3(d, e, a, b, c, 47);
        R3(c, d, e, a, b, 48);
        R3(b, c, d, e, a, 49);
        R3(a, b, c, d, e, 50);
        R3(e, a, b, c, d, 51);
        R3(d, e, a, b, c, 52);
        R3(c, d, e, a, b, 53);
        R3(b, c, d, e, a, 54);
        R3(a, b, c, d, e, 55);
        R3(e, a, b, c, d, 56);
        R3(d, e, a, b, c, 57);
        R3(c, d, e, a, b, 58);
        R3(b, c, d, e, a, 59);
        R4(a, b, c, d, e, 60);
        R4(e, a, b, c, d, 61);
        R4(d, e, a, b, c, 62);
        R4(c, d, e, a, b, 63);
        R4(b, c, d, e, a, 64);
        R4(a, b, c, d, e, 65);
        R4(e, a, b, c, d, 66);
        R4(d, e, a, b, c, 67);
        R4(c, d, e, a, b, 68);
        R4(b, c, d, e, a, 69);
        R4(a, b, c, d, e, 70);
        R4(e, a, b, c, d, 71);
        R4(d, e, a, b, c, 72);
        R4(c, d, e, a, b, 73);
        R4(b, c, d, e, a, 74);
        R4(a, b, c, d, e, 75);
        R4(e, a, b, c, d, 76);
        R4(d, e, a, b, c, 77);
        R4(c, d, e, a, b, 78);
        R4(b, c, d, e, a, 79);
        // Adding the values from before the block chains it to all earlier ones.
        a += a0;
        b += b0;
        c += c0;
        d += d0;
        e += e0;
    }
    state[0] = a;
    state[1] = b;
    state[2] = c;
    state[3] = d;
    state[4] = e;
}

#undef R0
#undef R1
#undef R2
#undef R3
#undef R4
#undef SHA1_STEP
#undef SHA1_EXPAND
#undef SHA1_LOAD

namespace {

// Picks the compression on first use, so no static initialiser order matters.
void Sha1BlocksFirstUse(uint32_t state[5], const uint8_t* data, size_t blocks);

std::atomic<Sha1BlocksFn> g_blocks{&Sha1BlocksFirstUse};

Sha1BlocksFn BestBlocks() {
    return Sha1CpuHasShaExtensions() ? &Sha1BlocksShaNi : &Sha1BlocksPortable;
}

void Sha1BlocksFirstUse(uint32_t state[5], const uint8_t* data, size_t blocks) {
    Sha1BlocksFn best = BestBlocks();
    Sha1BlocksFn expected = &Sha1BlocksFirstUse;
    // If Sha1SwapBlocks has set another form since this routine was loaded, the exchange fails and
    // that form stays; this call still uses the detected one.
    g_blocks.compare_exchange_strong(expected, best, std::memory_order_relaxed);
    best(state, data, blocks);
}

// Every compression of a context must go through here, or the block count from which Sha1Final
// takes the message length falls behind.
inline void Compress(Sha1Context* ctx, const uint8_t* data, size_t blocks) {
    g_blocks.load(std::memory_order_relaxed)(ctx->state, data, blocks);
    ctx->blocks += static_cast<uint32_t>(blocks);
}

} // namespace

Sha1BlocksFn Sha1SwapBlocks(Sha1BlocksFn blocks) {
    // A null argument selects the detected form. The first-use routine is reported as the form it
    // would pick, so a caller that puts the result back installs an actual compression.
    Sha1BlocksFn previous = g_blocks.exchange(blocks ? blocks : BestBlocks());
    return previous == &Sha1BlocksFirstUse ? BestBlocks() : previous;
}

bool Sha1CpuHasShaExtensions() {
    // The SHA path also uses SSSE3/SSE4.1 byte shuffles and lane extracts.
    const cpu::Features f = cpu::Detect();
    return f.sha && f.ssse3 && f.sse41;
}

void Sha1Init(Sha1Context* ctx) {
    ctx->state[0] = 0x67452301u;
    ctx->state[1] = 0xEFCDAB89u;
    ctx->state[2] = 0x98BADCFEu;
    ctx->state[3] = 0x10325476u;
    ctx->state[4] = 0xC3D2E1F0u;
    ctx->blocks = 0;
    ctx->used = 0;
}

// Between calls used stays in 0 to 63. With 50 bytes waiting and 100 arriving, 14 complete the
// group, the next 64 are compressed where they lie, and the last 22 are kept.
void Sha1Update(Sha1Context* ctx, const uint8_t* data, uint32_t length) {
    if (length == 0)
        return;
    if (ctx->used > 0) {
        const uint32_t room = 64u - static_cast<uint32_t>(ctx->used);
        const uint32_t take = length < room ? length : room;
        std::memcpy(ctx->buffer + ctx->used, data, take);
        ctx->used += static_cast<int32_t>(take);
        data += take;
        length -= take;
        if (ctx->used < 64)
            return;
        Compress(ctx, ctx->buffer, 1);
        ctx->used = 0;
    }
    // Whole groups straight from the caller's bytes.
    const uint32_t whole = length / 64;
    if (whole > 0) {
        Compress(ctx, data, whole);
        data += 64u * whole;
        length -= 64u * whole;
    }
    if (length > 0) {
        std::memcpy(ctx->buffer, data, length);
        ctx->used = static_cast<int32_t>(length);
    }
}

void Sha1Final(Sha1Context* ctx) {
    // Taken before any padding is compressed, since Compress raises the block count and would make
    // the length too large.
    const uint64_t bits = (static_cast<uint64_t>(ctx->blocks) * 64u + ctx->used) * 8u;
    const int32_t used = ctx->used;
    // used is at most 63 here, so the marker byte fits.
    ctx->buffer[used] = 0x80;
    // The last 8 bytes of the final block hold the length. With 55 bytes used, the marker fills
    // byte 55 and no zeros are needed; with 60, zeros fill bytes 61 to 63, and a second block
    // starting with 56 zeros carries the length.
    if (used < 56) {
        std::memset(ctx->buffer + used + 1, 0, 55 - used);
    } else {
        std::memset(ctx->buffer + used + 1, 0, 63 - used);
        Compress(ctx, ctx->buffer, 1);
        std::memset(ctx->buffer, 0, 56);
    }
    StoreBe64(ctx->buffer + 56, bits);
    Compress(ctx, ctx->buffer, 1);
    // Overwrites the start of the buffer with the digest; the context needs Sha1Init before it can
    // hash another message.
    for (int i = 0; i < 5; ++i)
        StoreBe32(ctx->buffer + 4 * i, ctx->state[i]);
}
