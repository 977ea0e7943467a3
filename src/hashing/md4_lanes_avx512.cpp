#include "hashing/md4_blocks.h"

#if defined(__x86_64__) || defined(__i386__)

#include "hashing/md4_lanes_x86.h"

// Built with -mavx2 -mavx512f -mavx512vl; only called after
// Md4CpuHasAvx512(). The registers stay 256 bits wide: a lane is a whole ed2k
// chunk held in memory, so more lanes would cost more memory than they save
// time. AVX-512 brings a rotate in one instruction and F in one ternary-logic
// instruction, which shortens the chain of dependent steps.
namespace {
struct Avx512Ops : Avx2Base {
    template <int s> static V Rotl(V x) { return _mm256_rol_epi32(x, s); }
    // 0xCA is the truth table of "b ? c : d".
    static V F(V b, V c, V d) { return _mm256_ternarylogic_epi32(b, c, d, 0xCA); }
};
} // namespace

void Md4Blocks8Avx512(uint32_t state[4][8], const uint8_t* const lanes[8], size_t blocks) {
    Md4Blocks8X86<Avx512Ops>(state, lanes, blocks);
}

#else

// Never chosen on other processors; kept so the library links everywhere.
void Md4Blocks8Avx512(uint32_t state[4][8], const uint8_t* const lanes[8], size_t blocks) {
    Md4Blocks8Portable(state, lanes, blocks);
}

#endif
