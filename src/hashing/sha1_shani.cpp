/*
 * Compresses whole 64-byte SHA-1 blocks into the five-word state with the x86 SHA instructions,
 * four steps at a time. Each pass of the loop loads sixteen message words, runs twenty groups of
 * four steps while extending the schedule in place, then adds the state from before the block.
 * Between blocks the state stays in registers, and memory is updated once, after the last block.
 * On other processors the same function hands the work to the portable form.
 */
#include "hashing/sha1_blocks.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

// Built with -msha -msse4.1; only called after Sha1CpuHasShaExtensions().
//
// abcd holds the working words a..d with a in the top lane; e0/e1 take turns
// carrying e (top lane) plus the four schedule words of the next four steps,
// as SHA1RNDS4 expects. m0..m3 are the rolling sixteen-word schedule.
void Sha1BlocksShaNi(uint32_t state[5], const uint8_t* data, size_t blocks) {
    // Reverses all sixteen bytes of a load, which both turns big-endian message words into native
    // ones and puts the earliest word in the top lane: data bytes 0 to 3 land in lane 3, byte 0
    // most significant.
    const __m128i kByteSwap = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
    __m128i abcd =
        _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
    __m128i e0 = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
    __m128i e1, m0, m1, m2, m3;
    for (; blocks > 0; --blocks, data += 64) {
        const __m128i abcdSaved = abcd;
        const __m128i eSaved = e0;
        // Steps 0-3
        m0 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 0)),
                              kByteSwap);
        // Steps 0-3 are the only group that takes e by plain addition. The three lower lanes of e0
        // must be zero here, or words 1 to 3 would be spoiled; the final SHA1NEXTE of each block
        // keeps them so by copying them from eSaved.
        e0 = _mm_add_epi32(e0, m0);
        // The present a, rotated left by 30, is the e of four steps later, so abcd is kept before
        // the rounds overwrite it. SHA1NEXTE then rotates it and adds the next schedule words.
        e1 = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e0, 0);
        // Steps 4-7
        m1 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16)),
                              kByteSwap);
        e1 = _mm_sha1nexte_epu32(e1, m1);
        e0 = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e1, 0);
        // Steps 8-11
        m2 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 32)),
                              kByteSwap);
        e0 = _mm_sha1nexte_epu32(e0, m2);
        e1 = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e0, 0);
        // Steps 12-15
        m3 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 48)),
                              kByteSwap);
        e1 = _mm_sha1nexte_epu32(e1, m3);
        e0 = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e1, 0);
        // Steps 16-19
        m0 = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(m0, m1), m2), m3);
        // m0 has just gone from words 0-3 to words 16-19. Each new word is
        // W[t-16]^W[t-14]^W[t-8]^W[t-3] rotated left by one; for W[16] those are words 0, 2, 8 and
        // 13. The registers change roles with each group, so their order in the calls matters.
        e0 = _mm_sha1nexte_epu32(e0, m0);
        e1 = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e0, 0);
        // Steps 20-23
        m1 = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(m1, m2), m3), m0);
        e1 = _mm_sha1nexte_epu32(e1, m1);
        e0 = abcd;
        // The last argument selects the round function and constant, and changes every twenty
        // steps: 0 up to step 19, then 1, 2 from step 40 and 3 from step 60.
        abcd = _mm_sha1rnds4_epu32(abcd, e1, 1);
        // Steps 24-27
        m2 = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(m2, m3), m0), m1);
        e0 = _mm_sha1nexte_epu32(e0, m2);
        e1 = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e0, 1);
        // Steps 28-31
        m3 = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(m3, m0), m1), m2);
        e1 = _mm_sha1nexte_epu32(e1, m3);
        e0 = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e1, 1);
        // Steps 32-35
        m0 = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(m0, m1), m2), m3);
        e0 = _mm_sha1nexte_epu32(e0, m0);
        e1 = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e0, 1);
        // Steps 36-39
        m1 = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(m1, m2), m3), m0);
        e1 = _mm_sha1nexte_epu32(e1, m1);
        e0 = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e1, 1);
        // Steps 40-43
        m2 = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(m2, m3), m0), m1);
        e0 = _mm_sha1nexte_epu32(e0, m2);
        e1 = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e0, 2);
        // Steps 44-47
        m3 = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(m3, m0), m1), m2);
        e1 = _mm_sha1nexte_epu32(e1, m3);
        e0 = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e1, 2);
        // Steps 48-51
        m0 = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(m0, m1), m2), m3);
        e0 = _mm_sha1nexte_epu32(e0, m0);
        e1 = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e0, 2);
        // Steps 52-55
        m1 = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(m1, m2), m3), m0);
        e1 = _mm_sha1nexte_epu32(e1, m1);
        e0 = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e1, 2);
        // Steps 56-59
        m2 = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(m2, m3), m0), m1);
        e0 = _mm_sha1nexte_epu32(e0, m2);
        e1 = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e0, 2);
        // Steps 60-63
        m3 = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(m3, m0), m1), m2);
        e1 = _mm_sha1nexte_epu32(e1, m3);
        e0 = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e1, 3);
        // Steps 64-67
        m0 = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(m0, m1), m2), m3);
        e0 = _mm_sha1nexte_epu32(e0, m0);
        e1 = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e0, 3);
        // Steps 68-71
        m1 = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(m1, m2), m3), m0);
        e1 = _mm_sha1nexte_epu32(e1, m1);
        e0 = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e1, 3);
        // Steps 72-75
        m2 = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(m2, m3), m0), m1);
        e0 = _mm_sha1nexte_epu32(e0, m2);
        e1 = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e0, 3);
        // Steps 76-79
        m3 = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(m3, m0), m1), m2);
        e1 = _mm_sha1nexte_epu32(e1, m3);
        e0 = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e1, 3);
        // Rotates the a from before step 76 into the final e and adds the block's starting e in
        // one instruction, as the next line does for a to d.
        e0 = _mm_sha1nexte_epu32(e0, eSaved);
        abcd = _mm_add_epi32(abcd, abcdSaved);
    }
    // Undoes the lane reversal made on loading. With zero blocks the loop is skipped and the state
    // is written back unchanged.
    abcd = _mm_shuffle_epi32(abcd, 0x1B);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), abcd);
    state[4] = static_cast<uint32_t>(_mm_extract_epi32(e0, 3));
}

#else

// Never chosen on other processors; kept so the library links everywhere.
void Sha1BlocksShaNi(uint32_t state[5], const uint8_t* data, size_t blocks) {
    Sha1BlocksPortable(state, data, blocks);
}

#endif
