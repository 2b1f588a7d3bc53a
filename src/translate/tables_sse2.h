// UTF-16 to a single-byte page through its two-stage index
// (translate/table_facts.h) with SSE2, sixteen units a step.  Text stays in
// a few blocks of 256 characters (ASCII and Latin-1, the script's letters,
// punctuation): the units' high bytes are compared with 0 and with the last
// two other high bytes met, which gives every unit's place in the index at
// once, without the stage's load for each.  Compiled for that target alone
// (cpu/level.h), so that the 32-bit library, whose baseline has no SSE2,
// can run it where the processor has AVX2; translate_str.cpp keeps the
// portable blocks as the reference.
#pragma once

#include <cstdint>

#include "cpu/level.h"

#if defined(TINTL_X86_KERNELS)
#include <emmintrin.h>

#define TINTL_SSE2_KERNEL __attribute__((target("sse2"))) inline

// The blocks a step tries: high bytes 0, first and second, as offsets
// into the index (256 for its stage, then 256 for each block before
// theirs).  Any other high byte gets block 0's offset, all question marks.
struct NarrowBlocks {
    uint16_t first, second;   // high bytes
    uint16_t at0, atFirst, atSecond;
};

inline uint16_t BlockAt(const uint8_t *index, uint32_t high)
{
    return static_cast<uint16_t>(256 + 256u * index[high]);
}

inline NarrowBlocks FirstBlocks(const uint8_t *index)
{
    const uint16_t at0 = BlockAt(index, 0);
    return {0, 0, at0, at0, at0};
}

// Takes high byte high (not 0) as the first of the blocks tried, the
// first becoming the second.
inline void MeetHighByte(const uint8_t *index, uint32_t high, NarrowBlocks *blocks)
{
    if (high == blocks->first || high == blocks->second)
        return;
    blocks->second = blocks->first;
    blocks->atSecond = blocks->atFirst;
    blocks->first = static_cast<uint16_t>(high);
    blocks->atFirst = BlockAt(index, high);
}

// The high byte of the first of the sixteen units at src whose high byte
// is not 0, or 0.
__attribute__((target("sse2"))) inline uint32_t FirstHighByte16(const uint8_t *src)
{
    const __m128i mask = _mm_set1_epi16(static_cast<short>(0xFF00));
    const __m128i a = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(src)), mask);
    const __m128i b = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(src + 16)), mask);
    const __m128i zero = _mm_setzero_si128();
    const uint32_t plain = static_cast<uint32_t>(
        _mm_movemask_epi8(_mm_packs_epi16(_mm_cmpeq_epi16(a, zero), _mm_cmpeq_epi16(b, zero))));
    const uint32_t other = ~plain & 0xFFFF;
    return other != 0 ? src[2 * static_cast<uint32_t>(__builtin_ctz(other)) + 1] : 0;
}

// The sixteen UTF-16LE units at src (32 bytes) as sixteen bytes at out (at
// or before src: all are read first).  False, with nothing written, when a
// byte comes out as a question mark for anything but U+003F: a unit in
// another block, or one that takes the fallback step.
TINTL_SSE2_KERNEL bool Narrow16Sse2(const uint8_t *index, const NarrowBlocks &blocks, const uint8_t *src, uint8_t *out)
{
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + 16));
    const __m128i zero = _mm_setzero_si128(), lowByte = _mm_set1_epi16(0xFF);
    const __m128i first = _mm_set1_epi16(static_cast<short>(blocks.first));
    const __m128i second = _mm_set1_epi16(static_cast<short>(blocks.second));
    const __m128i at0 = _mm_set1_epi16(static_cast<short>(blocks.at0));
    const __m128i atFirst = _mm_set1_epi16(static_cast<short>(blocks.atFirst));
    const __m128i atSecond = _mm_set1_epi16(static_cast<short>(blocks.atSecond));
    const __m128i block0 = _mm_set1_epi16(256);
    alignas(16) uint16_t at[16];
    for (int half = 0; half < 2; ++half) {
        const __m128i units = half == 0 ? a : b;
        const __m128i high = _mm_srli_epi16(units, 8);
        const __m128i e0 = _mm_cmpeq_epi16(high, zero), e1 = _mm_cmpeq_epi16(high, first);
        const __m128i e2 = _mm_cmpeq_epi16(high, second);
        const __m128i known = _mm_or_si128(_mm_or_si128(e0, e1), e2);
        // Equal high bytes have equal offsets, so the or of those that match
        // is the one.
        __m128i where = _mm_or_si128(_mm_or_si128(_mm_and_si128(e0, at0), _mm_and_si128(e1, atFirst)),
                                     _mm_and_si128(e2, atSecond));
        where = _mm_or_si128(where, _mm_andnot_si128(known, block0));
        _mm_store_si128(reinterpret_cast<__m128i *>(at + 8 * half), _mm_add_epi16(where, _mm_and_si128(units, lowByte)));
    }
    // The bytes gathered in two words, not stored one by one: a vector
    // load of sixteen byte stores would wait for them all.
    uint64_t low = 0, high = 0;
#pragma GCC unroll 8
    for (int j = 0; j < 8; ++j) {
        low |= static_cast<uint64_t>(index[at[j]]) << (8 * j);
        high |= static_cast<uint64_t>(index[at[8 + j]]) << (8 * j);
    }
    const __m128i found = _mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(low));
    const __m128i question = _mm_set1_epi16('?');
    const __m128i real = _mm_packs_epi16(_mm_cmpeq_epi16(a, question), _mm_cmpeq_epi16(b, question));
    const __m128i marks = _mm_andnot_si128(real, _mm_cmpeq_epi8(found, _mm_set1_epi8('?')));
    if (_mm_movemask_epi8(marks) != 0)
        return false;
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), found);
    return true;
}

#undef TINTL_SSE2_KERNEL

#endif
