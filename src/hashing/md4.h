#pragma once

#include <array>
#include <cstdint>

// MD4 (RFC 1320) as an incremental computation: Md4Init, any number of
// Md4Update calls with pieces of any length, then Md4Final.

using Md4Digest = std::array<uint8_t, 16>;

struct Md4Context {
    uint32_t state[4];  // chaining words
    uint32_t count[2];  // message length in bits, low word first
    uint8_t buffer[64]; // filled at position (bits / 8) mod 64
};

void Md4Init(Md4Context* ctx);
void Md4Update(Md4Context* ctx, const uint8_t* data, uint32_t length);
// Writes the 16 digest bytes to `digest`. The context is spent afterwards.
void Md4Final(Md4Context* ctx, uint8_t digest[16]);
