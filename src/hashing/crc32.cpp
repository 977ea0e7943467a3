#include "hashing/crc32.h"

#include "hashing/byte_order.h"
#include "hashing/cpu_features.h"
#include "hashing/crc32_paths.h"

#include <atomic>
#include <mutex>

uint32_t Crc32Table[256];

namespace {

// Tables 1..7 of slicing-by-8: entry i of table k is the remainder of byte i
// followed by k zero bytes. Table 0 is Crc32Table.
uint32_t g_slices[8][256];

void BuildTables() {
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit)
            c = (c >> 1) ^ ((c & 1) ? 0xEDB88320u : 0u);
        Crc32Table[i] = c;
        g_slices[0][i] = c;
    }
    for (int k = 1; k < 8; ++k) {
        for (int i = 0; i < 256; ++i) {
            const uint32_t prev = g_slices[k - 1][i];
            g_slices[k][i] = (prev >> 8) ^ g_slices[0][prev & 0xFF];
        }
    }
}

uint32_t RawFirstUse(uint32_t raw, const uint8_t* data, size_t length);

std::atomic<Crc32Fn> g_path{&RawFirstUse};

Crc32Fn BestPath() {
    return Crc32CpuHasClmul() ? &Crc32RawClmul : &Crc32RawSlicing8;
}

// Picks the form on first use, so no static initialiser order matters.
uint32_t RawFirstUse(uint32_t raw, const uint8_t* data, size_t length) {
    Crc32Fn best = BestPath();
    Crc32Fn expected = &RawFirstUse;
    g_path.compare_exchange_strong(expected, best, std::memory_order_relaxed);
    return best(raw, data, length);
}

} // namespace

void Crc32BuildTable() {
    static std::once_flag once;
    std::call_once(once, BuildTables);
}

uint32_t Crc32RawBytewise(uint32_t raw, const uint8_t* data, size_t length) {
    for (size_t i = 0; i < length; ++i)
        raw = Crc32Table[(raw ^ data[i]) & 0xFF] ^ (raw >> 8);
    return raw;
}

uint32_t Crc32RawSlicing8(uint32_t raw, const uint8_t* data, size_t length) {
    for (; length >= 8; length -= 8, data += 8) {
        const uint32_t lo = LoadLe32(data) ^ raw;
        const uint32_t hi = LoadLe32(data + 4);
        raw = g_slices[7][lo & 0xFF] ^ g_slices[6][(lo >> 8) & 0xFF] ^
              g_slices[5][(lo >> 16) & 0xFF] ^ g_slices[4][lo >> 24] ^ g_slices[3][hi & 0xFF] ^
              g_slices[2][(hi >> 8) & 0xFF] ^ g_slices[1][(hi >> 16) & 0xFF] ^
              g_slices[0][hi >> 24];
    }
    return Crc32RawBytewise(raw, data, length);
}

bool Crc32CpuHasClmul() {
    const cpu::Features f = cpu::Detect();
    return f.pclmul && f.sse41;
}

Crc32Fn Crc32SwapPath(Crc32Fn path) {
    Crc32Fn previous = g_path.exchange(path ? path : BestPath());
    return previous == &RawFirstUse ? BestPath() : previous;
}

void Crc32Update(uint32_t* crc, const uint8_t* data, uint32_t length) {
    static const bool tablesReady = (Crc32BuildTable(), true);
    (void)tablesReady;
    if (length == 0)
        return;
    *crc = ~g_path.load(std::memory_order_relaxed)(~*crc, data, length);
}
