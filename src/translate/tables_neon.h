// Single-byte text to and from UTF-16 through NEON table lookups.  To
// UTF-16: the 256 entries of a to-Unicode direct part as two planes (low
// and high bytes of the units) of four 64-byte tables, four lookups a
// plane for sixteen bytes, stored interleaved as units.  translate_str.cpp
// calls these at CPU_NEON and keeps the portable loops as the reference.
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

// UTF-16 to a single-byte page whose table maps ASCII to itself, through
// its two-stage index (translate/table_facts.h), sixteen units a step:
// vld2q splits the units into low and high bytes, and units whose high
// byte is 0 or the one other high byte tried are looked up in those two
// blocks, held in registers as 64-byte tables (the first block's upper
// half alone, ASCII being itself).
struct NarrowNeonBlocks {
    uint8x16x4_t upper[2];  // block of high byte 0, bytes 0x80-0xFF
    uint8x16x4_t other[4];  // block of high byte high
    uint8_t high;
};

inline void LoadOtherBlock(const uint8_t *index, uint8_t high, NarrowNeonBlocks *blocks)
{
    const uint8_t *block = index + 256 + 256u * index[high];
    for (int t = 0; t < 4; ++t)
        blocks->other[t] = vld1q_u8_x4(block + 64 * t);
    blocks->high = high;
}

inline void LoadNarrowNeon(const uint8_t *index, uint8_t high, NarrowNeonBlocks *blocks)
{
    const uint8_t *block = index + 256 + 256u * index[0];
    blocks->upper[0] = vld1q_u8_x4(block + 128);
    blocks->upper[1] = vld1q_u8_x4(block + 192);
    LoadOtherBlock(index, high, blocks);
}

// The sixteen UTF-16LE units at src (32 bytes) as sixteen bytes at out (at
// or before src: all are read first).  False, with nothing written, when
// a byte comes out as a question mark for anything but U+003F: a unit in
// another block, or one that takes the fallback step.
inline bool Narrow16Neon(const NarrowNeonBlocks &b, const uint8_t *src, uint8_t *out)
{
    const uint8x16x2_t units = vld2q_u8(src);
    const uint8x16_t low = units.val[0], high = units.val[1];
    const uint8x16_t step = vdupq_n_u8(64);
    // Bytes below 0x80 index past both tables (a lookup gives 0, an
    // extension keeps it): they stay themselves.
    const uint8x16_t up = veorq_u8(low, vdupq_n_u8(0x80));
    const uint8x16_t first = vqtbx4q_u8(vqtbl4q_u8(b.upper[0], up), b.upper[1], vsubq_u8(up, step));
    const uint8x16_t inFirst = vbslq_u8(vcltq_u8(low, vdupq_n_u8(0x80)), low, first);
    const uint8x16_t x1 = vsubq_u8(low, step), x2 = vsubq_u8(x1, step), x3 = vsubq_u8(x2, step);
    const uint8x16_t inOther =
        vqtbx4q_u8(vqtbx4q_u8(vqtbx4q_u8(vqtbl4q_u8(b.other[0], low), b.other[1], x1), b.other[2], x2), b.other[3], x3);
    const uint8x16_t question = vdupq_n_u8('?');
    const uint8x16_t bytes = vbslq_u8(vceqzq_u8(high), inFirst,
                                      vbslq_u8(vceqq_u8(high, vdupq_n_u8(b.high)), inOther, question));
    const uint8x16_t real = vandq_u8(vceqq_u8(low, question), vceqzq_u8(high));
    if (vmaxvq_u8(vbicq_u8(vceqq_u8(bytes, question), real)) != 0)
        return false;
    vst1q_u8(out, bytes);
    return true;
}

#endif
