// The product's CpuLevel: CpuDetect, asked once.  Racing first calls each
// store the same answer.
#include "cpu/level.h"

namespace {
uint32_t level = ~0u;
}

uint32_t CpuLevel()
{
    uint32_t known = __atomic_load_n(&level, __ATOMIC_RELAXED);
    if (known == ~0u) {
        known = CpuDetect();
        __atomic_store_n(&level, known, __ATOMIC_RELAXED);
    }
    return known;
}
