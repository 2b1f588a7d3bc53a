// CpuLevel for translate_bench_capped: the processor's level, lowered by
// TINTL_BENCH_CPU (baseline or avx2), read once.
#include <cstdlib>
#include <cstring>

#include "cpu/level.h"

uint32_t CpuLevel()
{
    static const uint32_t level = [] {
        const uint32_t detected = CpuDetect();
        const char *cap = std::getenv("TINTL_BENCH_CPU");
        if (cap == nullptr || *cap == '\0')
            return detected;
        const uint32_t wanted = std::strcmp(cap, "avx2") == 0 ? CPU_AVX2 : std::strcmp(cap, "baseline") == 0 ? CPU_BASELINE : detected;
        return wanted < detected ? wanted : detected;
    }();
    return level;
}
