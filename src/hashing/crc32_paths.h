#pragma once

#include <cstddef>
#include <cstdint>

// Internal to the hashing library: the ways of advancing a CRC-32 register.
// They all work on the register in its inverted (raw) form, so `raw` is
// NOT crc; they give identical results and Crc32Update uses the fastest the
// CPU runs. Call Crc32BuildTable() before using one directly.

using Crc32Fn = uint32_t (*)(uint32_t raw, const uint8_t* data, size_t length);

// One table lookup per byte: the reference form.
uint32_t Crc32RawBytewise(uint32_t raw, const uint8_t* data, size_t length);
// Eight bytes per step from eight tables.
uint32_t Crc32RawSlicing8(uint32_t raw, const uint8_t* data, size_t length);
// Carry-less multiplication folding; only valid when Crc32CpuHasClmul().
uint32_t Crc32RawClmul(uint32_t raw, const uint8_t* data, size_t length);
bool Crc32CpuHasClmul();

// Replaces the form Crc32Update uses and returns the previous one, so tests can
// run each form through the full API. nullptr restores the automatic choice.
Crc32Fn Crc32SwapPath(Crc32Fn path);
