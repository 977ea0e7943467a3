#pragma once

#include <cstdint>

// SHA-1 (FIPS 180-1) as an incremental computation: Sha1Init, any number of
// Sha1Update calls with pieces of any length, then Sha1Final.

struct Sha1Context {
    uint32_t state[5];  // chaining words
    uint32_t blocks;    // 64-byte blocks compressed so far
    uint8_t buffer[64]; // bytes waiting for a full block; the digest after Sha1Final
    int32_t used;       // bytes waiting in buffer, 0..63 between calls
};

// Messages up to 2^38 bytes (256 GiB) are hashed correctly: the block count
// is 32 bits wide.
inline constexpr uint64_t Sha1MaxMessageBytes = uint64_t{1} << 38;

void Sha1Init(Sha1Context* ctx);
void Sha1Update(Sha1Context* ctx, const uint8_t* data, uint32_t length);
// Leaves the 20 digest bytes at the start of ctx->buffer. The context is
// spent afterwards.
void Sha1Final(Sha1Context* ctx);
