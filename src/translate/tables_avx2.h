// Single-byte text to UTF-16 through AVX2 byte shuffles, for tables whose
// direct part maps ASCII to itself: the upper half's 128 entries as eight
// rows of sixteen, each row one shuffle per plane (low and high bytes of
// the units).  Compiled for that target alone (cpu/level.h); translate_str.cpp
// calls it only from CPU_AVX2 up and keeps the portable loops as the
// reference.
#pragma once

#include <cstdint>

#include "cpu/level.h"

#if defined(TINTL_X86_KERNELS)
#include <immintrin.h>

#define TINTL_AVX2 __attribute__((target("avx2"), always_inline)) inline

// Row r of each plane holds entries 128 + 16r to 128 + 16r + 15, stored as
// that row xor the row before it (row -1 being zeros): the lookup below
// xors rows 0 to r for a byte of row r.
struct Rows256 {
    __m256i low[8], high[8];
};

TINTL_AVX2 Rows256 LoadRows256(const uint8_t *table)
{
    Rows256 rows;
    const __m128i mask = _mm_set1_epi16(0xFF);
    __m128i lastLow = _mm_setzero_si128(), lastHigh = _mm_setzero_si128();
#pragma GCC unroll 8
    for (int r = 0; r < 8; ++r) {
        const uint8_t *at = table + 256 + 32 * r;
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at + 16));
        const __m128i low = _mm_packus_epi16(_mm_and_si128(a, mask), _mm_and_si128(b, mask));
        const __m128i high = _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8));
        rows.low[r] = _mm256_broadcastsi128_si256(_mm_xor_si128(low, lastLow));
        rows.high[r] = _mm256_broadcastsi128_si256(_mm_xor_si128(high, lastHigh));
        lastLow = low;
        lastHigh = high;
    }
    return rows;
}

// 32 bytes as 32 units: units 0-15 at out, 16-31 at out + 32.  A byte b of
// the upper half is looked up at b - 128 - 16r in row r: in range for rows
// 0 to its own, negative (a shuffle gives 0) for those after; ASCII bytes
// start negative and stay so (saturating subtraction), and come out as
// themselves.
// A block with at most two bytes from the upper half is widened whole and
// those two are written from the table instead, as the portable blocks do
// (mostly ASCII text is quicker so).
TINTL_AVX2 void Widen32(const Rows256 &rows, const uint8_t *table, __m256i bytes, uint8_t *out)
{
    const uint32_t upper = static_cast<uint32_t>(_mm256_movemask_epi8(bytes));
    const uint32_t rest = upper & (upper - 1);
    if ((rest & (rest - 1)) == 0) {
        alignas(32) uint8_t copy[32];
        _mm256_store_si256(reinterpret_cast<__m256i *>(copy), bytes);
        const uint32_t j0 = static_cast<uint32_t>(__builtin_ctzll(upper | uint64_t{1} << 32)) & 31;
        const uint32_t j1 = static_cast<uint32_t>(__builtin_ctzll(rest | uint64_t{1} << 32)) & 31;
        uint8_t unit0[2], unit1[2];
        __builtin_memcpy(unit0, table + 2 * static_cast<uint32_t>(copy[j0]), 2);
        __builtin_memcpy(unit1, table + 2 * static_cast<uint32_t>(copy[j1]), 2);
        const __m256i zero = _mm256_setzero_si256();
        const __m256i x = _mm256_permute4x64_epi64(bytes, 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), _mm256_unpacklo_epi8(x, zero));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + 32), _mm256_unpackhi_epi8(x, zero));
        __builtin_memcpy(out + 2 * j0, unit0, 2);
        __builtin_memcpy(out + 2 * j1, unit1, 2);
        return;
    }
    // Lane 0 of the unpacks takes bytes 0-7 and 16-23, lane 1 bytes 8-15
    // and 24-31: source quarters 0, 2 | 1, 3 put the units in order.
    const __m256i x = _mm256_permute4x64_epi64(bytes, 0xD8);
    __m256i at = _mm256_xor_si256(x, _mm256_set1_epi8(static_cast<char>(0x80)));
    __m256i low = _mm256_setzero_si256(), high = _mm256_setzero_si256();
    const __m256i step = _mm256_set1_epi8(16);
#pragma GCC unroll 8
    for (int r = 0; r < 8; ++r) {
        low = _mm256_xor_si256(low, _mm256_shuffle_epi8(rows.low[r], at));
        high = _mm256_xor_si256(high, _mm256_shuffle_epi8(rows.high[r], at));
        at = _mm256_subs_epi8(at, step);
    }
    low = _mm256_blendv_epi8(x, low, x);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), _mm256_unpacklo_epi8(low, high));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + 32), _mm256_unpackhi_epi8(low, high));
}

// Single-byte text (srcLen at least 32) to UTF-16 through a to-Unicode
// direct part that maps ASCII to itself, 32 bytes a step from the last to
// the first, as WidenBlocks in translate_str.cpp: the first block's bytes,
// read before anything is written, go last, overlapping the block after
// them when the length is not a multiple of 32.
__attribute__((target("avx2"))) inline void WidenAvx2(const uint8_t *table, const uint8_t *src, uint32_t srcLen,
                                                      uint8_t *dst)
{
    const Rows256 rows = LoadRows256(table);
    const __m256i head = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(src));
    for (uint32_t k = srcLen; k > 32;) {
        k -= 32;
        Widen32(rows, table, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(src + k)),
                dst + 2 * static_cast<size_t>(k));
    }
    Widen32(rows, table, head, dst);
}

#undef TINTL_AVX2

#endif
