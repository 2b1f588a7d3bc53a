// The judged table into a single-byte page with AVX2's gathers: eight
// units a step, their entries fetched together and checked together.
// Compiled for that target alone; convert_judge.cpp calls it only where
// the processor has AVX2 (text/text.h's BestSimd) and keeps the portable
// loop as the reference.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define TINTL_TOOL_EXACT_AVX2 1

namespace cli::exact_avx2 {

// Writes the low byte of exactOut[u] for the units of in[0..m) while every
// entry of a step of eight is set (kExactEntry, bit 31); returns the units
// written, a multiple of eight.
// Units below identityBelow are written as they are (the page has them
// at their own bytes), without their entries.
__attribute__((target("avx2"))) inline size_t WriteBytes(const uint16_t *in, size_t m, const uint32_t *exactOut,
                                                         uint16_t identityBelow, uint8_t *out)
{
    // Units at most limit; none when no unit is written as it is.
    const __m128i limit = _mm_set1_epi16(static_cast<short>(identityBelow ? identityBelow - 1 : 0));
    const bool asIs = identityBelow > 0;
    const __m256i lowBytes = _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,  //
                                              0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const auto *table = reinterpret_cast<const int *>(exactOut);
    size_t k = 0;
    for (; m - k >= 8; k += 8) {
        const __m128i eight = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + k));
        if (asIs && _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_max_epu16(eight, limit), limit)) == 0xFFFF) {
            _mm_storel_epi64(reinterpret_cast<__m128i *>(out + k), _mm_packus_epi16(eight, eight));
            continue;
        }
        const __m256i units = _mm256_cvtepu16_epi32(eight);
        const __m256i entries = _mm256_i32gather_epi32(table, units, 4);
        if (_mm256_movemask_ps(_mm256_castsi256_ps(entries)) != 0xFF)
            break;
        const __m256i bytes = _mm256_shuffle_epi8(entries, lowBytes);
        const uint32_t lo = static_cast<uint32_t>(_mm256_cvtsi256_si32(bytes));
        const uint32_t hi = static_cast<uint32_t>(_mm256_extract_epi32(bytes, 4));
        const uint64_t written = lo | static_cast<uint64_t>(hi) << 32;
        __builtin_memcpy(out + k, &written, 8);
    }
    return k;
}

} // namespace cli::exact_avx2

#endif
