/*
 * Every update goes through one atomic function pointer. The stored CRC is inverted into the raw
 * register before the call and back after it, so paths can be swapped between calls.
 */
#include "hashing/crc32.h"

#include "hashing/crc32_paths.h"

#include <atomic>
#include <libdeflate.h>
#include <mutex>

uint32_t Crc32Table[256];

namespace {

void BuildTable() {
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        // Byte 0x80 shifts down to 1 in seven steps and the eighth yields the polynomial, so entry
        // 128 is 0xEDB88320.
        for (int bit = 0; bit < 8; ++bit)
            c = (c >> 1) ^ ((c & 1) ? 0xEDB88320u : 0u);
        Crc32Table[i] = c;
    }
}

std::atomic<Crc32Fn> g_path{&Crc32RawLibdeflate};

} // namespace

void Crc32BuildTable() {
    static std::once_flag once;
    std::call_once(once, BuildTable);
}

uint32_t Crc32RawBytewise(uint32_t raw, const uint8_t* data, size_t length) {
    for (size_t i = 0; i < length; ++i)
        raw = Crc32Table[(raw ^ data[i]) & 0xFF] ^ (raw >> 8);
    return raw;
}

uint32_t Crc32RawLibdeflate(uint32_t raw, const uint8_t* data, size_t length) {
    // libdeflate keeps the finished form, as Crc32Update's callers do.
    return ~libdeflate_crc32(~raw, data, length);
}

Crc32Fn Crc32SwapPath(Crc32Fn path) {
    return g_path.exchange(path ? path : &Crc32RawLibdeflate);
}

void Crc32Update(uint32_t* crc, const uint8_t* data, uint32_t length) {
    static const bool tableReady = (Crc32BuildTable(), true);
    (void)tableReady;
    // libdeflate returns its initial value 0 for a null buffer, which would wipe a running CRC.
    if (length == 0)
        return;
    *crc = ~g_path.load(std::memory_order_relaxed)(~*crc, data, length);
}
