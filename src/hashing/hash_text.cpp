/*
 * Writes digests as upper-case hexadecimal text, and hashes a whole byte string in one call;
 * CrcText and Sha1HexOf both hand their bytes to HexUpper.
 */
#include "hashing/hash_text.h"

#include "hashing/sha1.h"

#include <algorithm>

std::string HexUpper(const uint8_t* bytes, size_t length) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text(2 * length, '0');
    for (size_t i = 0; i < length; ++i) {
        text[2 * i] = kDigits[bytes[i] >> 4];
        text[2 * i + 1] = kDigits[bytes[i] & 0x0F];
    }
    return text;
}

std::string CrcText(uint32_t crc) {
    // Shifts fix the order whatever the processor's own byte order: 0xCBF43926 gives CB, F4, 39,
    // 26.
    const uint8_t bytes[4] = {static_cast<uint8_t>(crc >> 24), static_cast<uint8_t>(crc >> 16),
                              static_cast<uint8_t>(crc >> 8), static_cast<uint8_t>(crc)};
    return HexUpper(bytes, 4);
}

std::string Sha1HexOf(std::string_view bytes) {
    Sha1Context ctx;
    Sha1Init(&ctx);
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    size_t left = bytes.size();
    // Sha1Update takes 32-bit lengths.
    while (left > 0) {
        const uint32_t piece = static_cast<uint32_t>(std::min<size_t>(left, 1u << 30));
        Sha1Update(&ctx, data, piece);
        data += piece;
        left -= piece;
    }
    Sha1Final(&ctx);
    // Sha1Final leaves the digest in the first 20 bytes of the context's buffer.
    return HexUpper(ctx.buffer, 20);
}
