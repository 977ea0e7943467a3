#include "hashing/md4_blocks.h"

#if defined(__x86_64__) || defined(__i386__)

#include "hashing/md4_lanes_x86.h"

// Built with -mavx2; only called after Md4CpuHasAvx2().
namespace {
struct Avx2Ops : Avx2Base {
    template <int s> static V Rotl(V x) {
        return _mm256_or_si256(_mm256_slli_epi32(x, s), _mm256_srli_epi32(x, 32 - s));
    }
    static V F(V b, V c, V d) { return Xor(d, And(b, Xor(c, d))); }
};
} // namespace

void Md4Blocks8Avx2(uint32_t state[4][8], const uint8_t* const lanes[8], size_t blocks) {
    Md4Blocks8X86<Avx2Ops>(state, lanes, blocks);
}

#else

// Never chosen on other processors; kept so the library links everywhere.
void Md4Blocks8Avx2(uint32_t state[4][8], const uint8_t* const lanes[8], size_t blocks) {
    Md4Blocks8Portable(state, lanes, blocks);
}

#endif
