#pragma once

#include <cstddef>
#include <cstdint>

// Internal to the hashing library: the ways of advancing a CRC-32 register.
// They work on the register in its inverted (raw) form, so `raw` is NOT crc,
// and give identical results: Crc32Update uses libdeflate's, which folds with
// carry-less multiplication where the CPU has it; the table form is the
// reference the tests hold it to. Call Crc32BuildTable() before using the
// table form directly.

using Crc32Fn = uint32_t (*)(uint32_t raw, const uint8_t* data, size_t length);

// One table lookup per byte: the reference form.
uint32_t Crc32RawBytewise(uint32_t raw, const uint8_t* data, size_t length);
// libdeflate's CRC-32, the same convention.
uint32_t Crc32RawLibdeflate(uint32_t raw, const uint8_t* data, size_t length);

// Replaces the form Crc32Update uses and returns the previous one, so tests can
// run each form through the full API. nullptr restores libdeflate's.
Crc32Fn Crc32SwapPath(Crc32Fn path);
