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

// UTF-16 to a single-byte page through its two-stage index
// (translate/table_facts.h), 32 units a step: the block of high byte 0
// and those of up to two others held as rows of sixteen output bytes,
// xor-chained as Rows256's, eight for each half of a block (the first
// block's upper half alone when ASCII maps to itself).
struct NarrowRows256 {
    __m256i zero[16];      // block of high byte 0: bytes 0x00-0x7F (unless ascii), 0x80-0xFF
    __m256i other[2][16];  // blocks of high bytes high[0] and high[1]
    uint8_t high[2];       // 0: the slot holds nothing
    bool ascii;
};

// Eight rows from 128 bytes at block, each stored as its xor with the row
// before it.
TINTL_AVX2 void LoadChain8(const uint8_t *block, __m256i *rows)
{
    __m128i last = _mm_setzero_si128();
#pragma GCC unroll 8
    for (int r = 0; r < 8; ++r) {
        const __m128i row = _mm_loadu_si128(reinterpret_cast<const __m128i *>(block + 16 * r));
        rows[r] = _mm256_broadcastsi128_si256(_mm_xor_si128(row, last));
        last = row;
    }
}

// Makes the rows hold the blocks of high bytes a and b (0: none), loading
// only those not held yet.
TINTL_AVX2 void HoldBlocks256(const uint8_t *index, uint8_t a, uint8_t b, NarrowRows256 *rows)
{
    const uint8_t wanted[2] = {a, b == a ? uint8_t{0} : b};
    bool kept[2] = {rows->high[0] != 0 && (rows->high[0] == wanted[0] || rows->high[0] == wanted[1]),
                    rows->high[1] != 0 && (rows->high[1] == wanted[0] || rows->high[1] == wanted[1])};
    for (uint8_t high : wanted) {
        if (high == 0 || (kept[0] && rows->high[0] == high) || (kept[1] && rows->high[1] == high))
            continue;
        const int slot = kept[0] ? 1 : 0;
        const uint8_t *block = index + 256 + 256u * index[high];
        LoadChain8(block, rows->other[slot]);
        LoadChain8(block + 128, rows->other[slot] + 8);
        rows->high[slot] = high;
        kept[slot] = true;
    }
    for (int slot = 0; slot < 2; ++slot)
        if (!kept[slot])
            rows->high[slot] = 0;
}

TINTL_AVX2 void LoadNarrowRows256(const uint8_t *index, bool ascii, uint8_t high, NarrowRows256 *rows)
{
    const uint8_t *block = index + 256 + 256u * index[0];
    if (!ascii)
        LoadChain8(block, rows->zero);
    LoadChain8(block + 128, rows->zero + 8);
    rows->ascii = ascii;
    rows->high[0] = rows->high[1] = 0;
    HoldBlocks256(index, high, 0, rows);
}

// 32 bytes looked up in eight chained rows at index at (a byte with bit 7
// set gives 0).
TINTL_AVX2 __m256i LookupChain8(const __m256i *rows, __m256i at)
{
    __m256i found = _mm256_setzero_si256();
    const __m256i step = _mm256_set1_epi8(16);
#pragma GCC unroll 8
    for (int r = 0; r < 8; ++r) {
        found = _mm256_xor_si256(found, _mm256_shuffle_epi8(rows[r], at));
        at = _mm256_subs_epi8(at, step);
    }
    return found;
}

// 32 bytes looked up in sixteen: low bytes below 0x80 in the first eight
// rows, the others in the last eight.
TINTL_AVX2 __m256i LookupChain16(const __m256i *rows, __m256i lows)
{
    const __m256i top = _mm256_set1_epi8(static_cast<char>(0x80));
    return _mm256_or_si256(LookupChain8(rows, lows), LookupChain8(rows + 8, _mm256_xor_si256(lows, top)));
}

// The 32 UTF-16LE units at src (64 bytes) as 32 bytes at out (at or before
// src: all are read first).  False, with nothing written, when a byte comes
// out as a question mark for anything but U+003F: a unit in a block not
// held, or one that takes the fallback step.
TINTL_AVX2 bool Narrow32Avx2(const NarrowRows256 &rows, const uint8_t *src, uint8_t *out)
{
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(src));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(src + 32));
    const __m256i lowByte = _mm256_set1_epi16(0xFF);
    // The packs interleave the lanes: quarters 0, 2, 1, 3 back in order.
    const __m256i lows =
        _mm256_permute4x64_epi64(_mm256_packus_epi16(_mm256_and_si256(a, lowByte), _mm256_and_si256(b, lowByte)), 0xD8);
    const __m256i highs =
        _mm256_permute4x64_epi64(_mm256_packus_epi16(_mm256_srli_epi16(a, 8), _mm256_srli_epi16(b, 8)), 0xD8);
    const __m256i zero = _mm256_setzero_si256(), question = _mm256_set1_epi8('?');
    const __m256i top = _mm256_set1_epi8(static_cast<char>(0x80));
    const __m256i inZero = _mm256_cmpeq_epi8(highs, zero);
    // A block held is looked up in only when a unit is in it.
    __m256i bytes = question;
    for (int slot = 0; slot < 2; ++slot) {
        const __m256i in = _mm256_cmpeq_epi8(highs, _mm256_set1_epi8(static_cast<char>(rows.high[slot])));
        if (rows.high[slot] != 0 && _mm256_movemask_epi8(in) != 0)
            bytes = _mm256_blendv_epi8(bytes, LookupChain16(rows.other[slot], lows), in);
    }
    __m256i first = LookupChain8(rows.zero + 8, _mm256_xor_si256(lows, top));
    first = rows.ascii ? _mm256_blendv_epi8(first, lows, _mm256_cmpgt_epi8(lows, _mm256_set1_epi8(-1)))
                       : _mm256_or_si256(first, LookupChain8(rows.zero, lows));
    bytes = _mm256_blendv_epi8(bytes, first, inZero);
    const __m256i real = _mm256_and_si256(_mm256_cmpeq_epi8(lows, question), inZero);
    if (_mm256_movemask_epi8(_mm256_andnot_si256(real, _mm256_cmpeq_epi8(bytes, question))) != 0)
        return false;
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), bytes);
    return true;
}

#undef TINTL_AVX2

#endif
