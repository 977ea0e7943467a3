#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Text forms of digests as shown to the user and stored in the catalogue.

// Each byte in order as two upper-case hexadecimal digits.
std::string HexUpper(const uint8_t* bytes, size_t length);

// The CRC as a number, most significant byte first: always 8 upper-case
// hexadecimal digits, leading zeros kept ("123456789" reads CBF43926).
std::string CrcText(uint32_t crc);

// The 40-digit upper-case SHA-1 text of `bytes`.
std::string Sha1HexOf(std::string_view bytes);
