// Single-byte text to UTF-16 through NEON table lookups: the 256 entries
// of a to-Unicode direct part as two planes (low and high bytes of the
// units) of four 64-byte tables, four lookups a plane for sixteen bytes,
// stored interleaved as units.  translate_str.cpp calls it at CPU_NEON and
// keeps the portable loops as the reference.
#pragma once

#include <cstdint>

#include "cpu/level.h"

#if defined(TINTL_NEON_KERNELS)
#include <arm_neon.h>

struct Planes128 {
    uint8x16x4_t low[4], high[4];
};

inline Planes128 LoadPlanes128(const uint8_t *table)
{
    Planes128 planes;
    for (int t = 0; t < 4; ++t)
        for (int q = 0; q < 4; ++q) {
            const uint8x16x2_t entries = vld2q_u8(table + 128 * t + 32 * q);
            planes.low[t].val[q] = entries.val[0];
            planes.high[t].val[q] = entries.val[1];
        }
    return planes;
}

// Sixteen bytes as sixteen units at out.
inline void Widen16Neon(const Planes128 &p, uint8x16_t x, uint8_t *out)
{
    const uint8x16_t step = vdupq_n_u8(64);
    const uint8x16_t x1 = vsubq_u8(x, step), x2 = vsubq_u8(x1, step), x3 = vsubq_u8(x2, step);
    uint8x16x2_t units;
    units.val[0] = vqtbx4q_u8(vqtbx4q_u8(vqtbx4q_u8(vqtbl4q_u8(p.low[0], x), p.low[1], x1), p.low[2], x2), p.low[3], x3);
    units.val[1] =
        vqtbx4q_u8(vqtbx4q_u8(vqtbx4q_u8(vqtbl4q_u8(p.high[0], x), p.high[1], x1), p.high[2], x2), p.high[3], x3);
    vst2q_u8(out, units);
}

// Single-byte text (srcLen at least 16) to UTF-16 through a to-Unicode
// direct part, sixteen bytes a step from the last to the first, as
// WidenBlocks in translate_str.cpp.
inline void WidenNeon(const uint8_t *table, const uint8_t *src, uint32_t srcLen, uint8_t *dst)
{
    const Planes128 planes = LoadPlanes128(table);
    const uint8x16_t head = vld1q_u8(src);
    for (uint32_t k = srcLen; k > 16;) {
        k -= 16;
        Widen16Neon(planes, vld1q_u8(src + k), dst + 2 * static_cast<size_t>(k));
    }
    Widen16Neon(planes, head, dst);
}

#endif
