// The unit tests' CpuLevel: the processor's own (CpuDetect), lowered by
// the environment variable TINTL_TEST_CPU (baseline, neon, avx2, avx512)
// for a whole run, or by ForceCpuLevel within one test.
#include <cstdlib>
#include <cstring>

#include "cpu/level.h"
#include "fakes.h"

namespace {

uint32_t Capped()
{
    const uint32_t detected = CpuDetect();
    const char *cap = std::getenv("TINTL_TEST_CPU");
    if (cap == nullptr || *cap == '\0')
        return detected;
    const uint32_t wanted = std::strcmp(cap, "avx512") == 0                                ? CPU_AVX512
                            : std::strcmp(cap, "avx2") == 0 || std::strcmp(cap, "neon") == 0 ? CPU_AVX2
                                                                                               : CPU_BASELINE;
    return wanted < detected ? wanted : detected;
}

uint32_t &Level()
{
    static uint32_t level = Capped();
    return level;
}

} // namespace

uint32_t CpuLevel() { return Level(); }

namespace fakes {

uint32_t DetectedCpuLevel() { return Capped(); }
void ForceCpuLevel(uint32_t level) { Level() = level; }

} // namespace fakes
