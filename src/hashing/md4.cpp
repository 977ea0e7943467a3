#include "hashing/md4.h"

#include "hashing/byte_order.h"
#include "hashing/md4_blocks.h"

#include <bit>
#include <cstddef>
#include <cstring>

// The message words are loaded where each step uses them, so the compiler can
// fold the load into the addition instead of holding sixteen words in
// registers. Each step is bound by its chain of dependencies on b, the word
// made by the step before, so only the last operations touch b. G, the
// majority, is the sum of its two disjoint parts (c AND d) and (b AND (c XOR
// d)); the first joins a, the message word and the constant off the chain.
#define MD4_X(k) LoadLe32(data + 4 * (k))
#define FF(a, b, c, d, k, s) a = std::rotl(a + MD4_X(k) + (d ^ (b & (c ^ d))), s)
#define GG(a, b, c, d, k, s)                                                                       \
    a = std::rotl((a + MD4_X(k) + 0x5A827999u + (c & d)) + (b & (c ^ d)), s)
#define HH(a, b, c, d, k, s) a = std::rotl(a + MD4_X(k) + 0x6ED9EBA1u + (b ^ c ^ d), s)

void Md4BlocksScalar(uint32_t state[4], const uint8_t* data, size_t blocks) {
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (; blocks > 0; --blocks, data += 64) {
        const uint32_t a0 = a, b0 = b, c0 = c, d0 = d;
        MD4_STEPS(FF, GG, HH)
        a += a0;
        b += b0;
        c += c0;
        d += d0;
    }
    state[0] = a;
    state[1] = b;
    state[2] = c;
    state[3] = d;
}

#undef HH
#undef GG
#undef FF
#undef MD4_X

void Md4Init(Md4Context* ctx) {
    ctx->state[0] = 0x67452301u;
    ctx->state[1] = 0xEFCDAB89u;
    ctx->state[2] = 0x98BADCFEu;
    ctx->state[3] = 0x10325476u;
    ctx->count[0] = 0;
    ctx->count[1] = 0;
}

void Md4Update(Md4Context* ctx, const uint8_t* data, uint32_t length) {
    if (length == 0)
        return;
    const uint32_t index = (ctx->count[0] >> 3) & 0x3F;
    const uint32_t bitsLow = length << 3;
    ctx->count[0] += bitsLow;
    if (ctx->count[0] < bitsLow)
        ++ctx->count[1];
    ctx->count[1] += length >> 29;

    uint32_t done = 0;
    const uint32_t room = 64 - index;
    if (length >= room) {
        std::memcpy(ctx->buffer + index, data, room);
        Md4BlocksScalar(ctx->state, ctx->buffer, 1);
        done = room;
        // Whole groups straight from the caller's bytes.
        const uint32_t whole = (length - done) / 64;
        Md4BlocksScalar(ctx->state, data + done, whole);
        done += 64 * whole;
        std::memcpy(ctx->buffer, data + done, length - done);
    } else {
        std::memcpy(ctx->buffer + index, data, length);
    }
}

void Md4Final(Md4Context* ctx, uint8_t digest[16]) {
    uint8_t bits[8];
    StoreLe32(bits, ctx->count[0]);
    StoreLe32(bits + 4, ctx->count[1]);

    static const uint8_t kPadding[64] = {0x80};
    const uint32_t index = (ctx->count[0] >> 3) & 0x3F;
    const uint32_t padLength = index < 56 ? 56 - index : 120 - index;
    Md4Update(ctx, kPadding, padLength);
    Md4Update(ctx, bits, 8);
    for (int i = 0; i < 4; ++i)
        StoreLe32(digest + 4 * i, ctx->state[i]);
    std::memset(ctx, 0, sizeof(*ctx));
}
