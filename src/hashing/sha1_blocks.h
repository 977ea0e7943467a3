#pragma once

#include <cstddef>
#include <cstdint>

// Internal to the hashing library: the SHA-1 compression of whole 64-byte
// blocks, in a portable form and in one using the x86 SHA extensions. Both
// give identical results; Sha1Update uses the fastest one the CPU runs.

using Sha1BlocksFn = void (*)(uint32_t state[5], const uint8_t* data, size_t blocks);

void Sha1BlocksPortable(uint32_t state[5], const uint8_t* data, size_t blocks);
// Only valid when Sha1CpuHasShaExtensions() is true.
void Sha1BlocksShaNi(uint32_t state[5], const uint8_t* data, size_t blocks);
bool Sha1CpuHasShaExtensions();

// Replaces the compression Sha1Update uses and returns the previous one, so
// tests can run both forms through the full API.
Sha1BlocksFn Sha1SwapBlocks(Sha1BlocksFn blocks);
