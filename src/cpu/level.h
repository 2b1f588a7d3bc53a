// Which of the run-time chosen kernels the processor can run, detected
// once: the translation loops test it and branch.  Kernels beyond the
// build's baseline (cpu/simd.h) are compiled with per-function target
// attributes, so that everything else stays baseline and the library runs
// on any processor of its architecture.
//
//   CPU_BASELINE  the build's own code: SSE2 on x86-64, the portable code
//                 on 32-bit x86 and elsewhere
//   CPU_NEON      aarch64 (little-endian): NEON table lookups
//   CPU_AVX2      x86 with AVX2 and the OS saving the YMM state
//   CPU_AVX512    x86-64 with AVX-512 F, BW, VL and VBMI and the OS saving
//                 the ZMM and mask state
#pragma once

#include <cstdint>

constexpr uint32_t CPU_BASELINE = 0;
constexpr uint32_t CPU_NEON = 1;
constexpr uint32_t CPU_AVX2 = 1;
constexpr uint32_t CPU_AVX512 = 2;

// The kernels' families, each where its compiler can build it.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define TINTL_X86_KERNELS 1
#if defined(__x86_64__)
#define TINTL_AVX512_KERNELS 1
#endif
#elif defined(__aarch64__) && defined(__ARM_NEON) && defined(__BYTE_ORDER__) && \
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define TINTL_NEON_KERNELS 1
#endif

// The level the library uses, from CpuDetect once per process (the
// product's cpu/level.cpp; the unit tests link their own, which can force
// a lower level).
uint32_t CpuLevel();

#if defined(TINTL_X86_KERNELS)
namespace cpu_detail {

// cpuid with ebx saved by hand, as 32-bit position-independent code keeps
// its GOT pointer there.
inline void Cpuid(uint32_t leaf, uint32_t sub, uint32_t out[4])
{
#if defined(__i386__)
    __asm__ volatile("xchg{l} {%%}ebx, %k1\n\tcpuid\n\txchg{l} {%%}ebx, %k1"
                     : "=a"(out[0]), "=&r"(out[1]), "=c"(out[2]), "=d"(out[3])
                     : "0"(leaf), "2"(sub));
#else
    __asm__ volatile("cpuid" : "=a"(out[0]), "=b"(out[1]), "=c"(out[2]), "=d"(out[3]) : "0"(leaf), "2"(sub));
#endif
}

// The state components the OS saves (XCR0); only valid with OSXSAVE.
inline uint64_t Xcr0()
{
    uint32_t low, high;
    __asm__ volatile(".byte 0x0f, 0x01, 0xd0" : "=a"(low), "=d"(high) : "c"(0));  // xgetbv
    return static_cast<uint64_t>(high) << 32 | low;
}

} // namespace cpu_detail
#endif

// What the processor and the OS allow, asked of the processor itself (no
// runtime library: the Windows DLLs link none).
inline uint32_t CpuDetect()
{
#if defined(TINTL_X86_KERNELS)
    using namespace cpu_detail;
    uint32_t r[4];
    Cpuid(0, 0, r);
    const uint32_t maxLeaf = r[0];
    if (maxLeaf < 7)
        return CPU_BASELINE;
    Cpuid(1, 0, r);
    const bool osxsave = (r[2] & (1u << 27)) != 0, avx = (r[2] & (1u << 28)) != 0;
    if (!osxsave || !avx)
        return CPU_BASELINE;
    const uint64_t xcr0 = Xcr0();
    if ((xcr0 & 0x6) != 0x6)  // XMM and YMM state
        return CPU_BASELINE;
    Cpuid(7, 0, r);
    const uint32_t ebx = r[1];
    if ((ebx & (1u << 5)) == 0)  // AVX2
        return CPU_BASELINE;
#if defined(TINTL_AVX512_KERNELS)
    const uint32_t ecx = r[2];
    const uint32_t avx512 = (1u << 16) | (1u << 30) | (1u << 31);  // F, BW, VL
    if ((ebx & avx512) == avx512 && (ecx & (1u << 1)) != 0 && (xcr0 & 0xE0) == 0xE0)  // VBMI; opmask, ZMM
        return CPU_AVX512;
#endif
    return CPU_AVX2;
#elif defined(TINTL_NEON_KERNELS)
    return CPU_NEON;
#else
    return CPU_BASELINE;
#endif
}
