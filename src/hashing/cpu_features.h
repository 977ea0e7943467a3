#pragma once

// What the processor offers the hash paths, asked of it with CPUID: both gcc
// and clang build this (clang does not know every name
// __builtin_cpu_supports takes).
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace cpu {

struct Features {
    bool sse41 = false;
    bool ssse3 = false;
    bool sha = false;
    // AVX2, and AVX-512 Foundation with Vector Length; each only when the
    // system also saves the registers it uses.
    bool avx2 = false;
    bool avx512vl = false;
};

inline Features Detect() {
    Features f;
#if defined(__x86_64__) || defined(__i386__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d)) {
        f.ssse3 = c & (1u << 9);
        f.sse41 = c & (1u << 19);
    }
    const bool osxsave = c & (1u << 27);
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d)) {
        f.sha = b & (1u << 29);
        if (osxsave) {
            // XCR0: SSE and AVX state (0x6); opmask and the upper ZMM state
            // (0xE0).
            unsigned lo = 0, hi = 0;
            __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
            f.avx2 = (b & (1u << 5)) && (lo & 0x6) == 0x6;
            f.avx512vl = f.avx2 && (b & (1u << 16)) && (b & (1u << 31)) && (lo & 0xE6) == 0xE6;
        }
    }
#endif
    return f;
}

} // namespace cpu
