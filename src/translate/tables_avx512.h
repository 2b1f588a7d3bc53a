// Single-byte text to and from UTF-16 through AVX-512 VBMI byte
// permutations: a 128-entry table lookup is one instruction for 64 bytes.
// Compiled for that target alone (cpu/level.h); translate_str.cpp calls
// these only at CPU_AVX512 and keeps the portable loops as the reference.
#pragma once

#include <cstdint>

#include "cpu/level.h"

#if defined(TINTL_AVX512_KERNELS)
#include <immintrin.h>

// g++ 12 takes the undefined vectors inside its own intrinsics for
// uninitialized variables.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#define TINTL_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi"), always_inline)) inline

// The 256 entries of a to-Unicode direct part (u16 little-endian each) as
// two planes of 256 bytes, low bytes and high bytes, four vectors each.
struct Planes512 {
    __m512i low[4], high[4];
};

TINTL_AVX512 Planes512 LoadPlanes512(const uint8_t *table)
{
    alignas(64) static constexpr uint8_t kEven[64] = {
        0,  2,  4,  6,  8,  10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 32, 34, 36, 38, 40, 42,
        44, 46, 48, 50, 52, 54, 56, 58, 60, 62, 64, 66, 68, 70, 72, 74, 76, 78, 80, 82, 84, 86,
        88, 90, 92, 94, 96, 98, 100, 102, 104, 106, 108, 110, 112, 114, 116, 118, 120, 122, 124, 126};
    const __m512i even = _mm512_load_si512(kEven);
    const __m512i odd = _mm512_add_epi8(even, _mm512_set1_epi8(1));
    Planes512 planes;
    for (int j = 0; j < 4; ++j) {
        const __m512i a = _mm512_loadu_si512(table + 128 * j), b = _mm512_loadu_si512(table + 128 * j + 64);
        planes.low[j] = _mm512_permutex2var_epi8(a, even, b);
        planes.high[j] = _mm512_permutex2var_epi8(a, odd, b);
    }
    return planes;
}

// 64 bytes through the planes, as 64 units: units 0-31 in *first, 32-63
// in *second.
TINTL_AVX512 void Widen64(const Planes512 &p, __m512i bytes, __m512i *first, __m512i *second)
{
    // Lane k of the unpacks below takes bytes 16k-16k+7 and 16k+8-16k+15;
    // placing source bytes 8k-8k+7 and 32+8k-32+8k+7 there puts the units
    // in order.
    alignas(64) static constexpr uint8_t kOrder[64] = {
        0,  1,  2,  3,  4,  5,  6,  7,  32, 33, 34, 35, 36, 37, 38, 39, 8,  9,  10, 11, 12, 13,
        14, 15, 40, 41, 42, 43, 44, 45, 46, 47, 16, 17, 18, 19, 20, 21, 22, 23, 48, 49, 50, 51,
        52, 53, 54, 55, 24, 25, 26, 27, 28, 29, 30, 31, 56, 57, 58, 59, 60, 61, 62, 63};
    const __m512i x = _mm512_permutexvar_epi8(_mm512_load_si512(kOrder), bytes);
    const __mmask64 upper = _mm512_movepi8_mask(x);
    const __m512i low = _mm512_mask_blend_epi8(upper, _mm512_permutex2var_epi8(p.low[0], x, p.low[1]),
                                               _mm512_permutex2var_epi8(p.low[2], x, p.low[3]));
    const __m512i high = _mm512_mask_blend_epi8(upper, _mm512_permutex2var_epi8(p.high[0], x, p.high[1]),
                                                _mm512_permutex2var_epi8(p.high[2], x, p.high[3]));
    *first = _mm512_unpacklo_epi8(low, high);
    *second = _mm512_unpackhi_epi8(low, high);
}

// Single-byte text to UTF-16 through a to-Unicode direct part (512 bytes
// readable at table), 64 bytes a step from the last to the first, so that
// with dst equal to src every unit lands only on bytes already read; the
// first srcLen % 64 bytes go last, through masked loads and stores.
__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi"))) inline void
WidenAvx512(const uint8_t *table, const uint8_t *src, uint32_t srcLen, uint8_t *dst)
{
    const Planes512 planes = LoadPlanes512(table);
    uint32_t k = srcLen;
    __m512i first, second;
    while (k >= 64) {
        k -= 64;
        Widen64(planes, _mm512_loadu_si512(src + k), &first, &second);
        _mm512_storeu_si512(dst + 2 * static_cast<size_t>(k), first);
        _mm512_storeu_si512(dst + 2 * static_cast<size_t>(k) + 64, second);
    }
    if (k != 0) {
        const __mmask64 take = (uint64_t{1} << k) - 1;
        Widen64(planes, _mm512_maskz_loadu_epi8(take, src), &first, &second);
        _mm512_mask_storeu_epi16(dst, static_cast<__mmask32>(take), first);
        _mm512_mask_storeu_epi16(dst + 64, static_cast<__mmask32>(take >> 32), second);
    }
}

// 32 UTF-16LE units (those of mask take; the others read as 0) through a
// two-stage index (translate/table_facts.h) to the 32 bytes at out.  Each
// high byte among the units costs one 256-entry lookup in its block.
// False, with nothing written, when an output byte takes the fallback
// step (a question mark for anything but U+003F).
__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi"))) inline bool Narrow32(const uint8_t *index, const uint8_t *src, __mmask32 take, uint8_t *out)
{
    const __m512i units = _mm512_maskz_loadu_epi16(take, src);
    const __m512i highs = _mm512_srli_epi16(units, 8);
    const __m512i lows = _mm512_castsi256_si512(_mm512_cvtepi16_epi8(units));
    const __mmask64 upper = _mm512_movepi8_mask(lows);
    __m256i bytes = _mm256_setzero_si256();
    uint32_t pending = take;
    while (pending != 0) {
        const uint8_t high = src[2 * static_cast<uint32_t>(__builtin_ctz(pending)) + 1];
        const uint8_t *block = index + 256 + 256u * index[high];
        const __mmask32 these = _mm512_mask_cmpeq_epi16_mask(pending, highs, _mm512_set1_epi16(high));
        const __m512i found = _mm512_mask_blend_epi8(
            upper, _mm512_permutex2var_epi8(_mm512_loadu_si512(block), lows, _mm512_loadu_si512(block + 64)),
            _mm512_permutex2var_epi8(_mm512_loadu_si512(block + 128), lows, _mm512_loadu_si512(block + 192)));
        bytes = _mm256_mask_mov_epi8(bytes, these, _mm512_castsi512_si256(found));
        pending &= ~static_cast<uint32_t>(these);
    }
    const __mmask32 marks = _mm256_mask_cmpeq_epi8_mask(take, bytes, _mm256_set1_epi8('?')) &
                            ~_mm512_cmpeq_epi16_mask(units, _mm512_set1_epi16('?'));
    if (marks != 0)
        return false;
    _mm256_mask_storeu_epi8(out, take, bytes);
    return true;
}

#undef TINTL_AVX512
#pragma GCC diagnostic pop

#endif
