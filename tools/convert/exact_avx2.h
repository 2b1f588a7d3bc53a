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

// Sixteen units a step for a page that has most of Latin-1 at its own
// bytes: the units in [0, identityBelow) and [identityFrom, 0x100) are
// written as they are, tested side by side without a table; the few
// others of a step are looked up one by one (up to four; a step with more
// goes to WriteBytes' gathers).  Stops at the first unit not judged exact
// and returns the units written.  identityBelow is at least one,
// identityFrom at most 0xFF.
__attribute__((target("avx2"))) inline size_t WriteMostlyAsIs(const uint16_t *in, size_t m, const uint32_t *exactOut,
                                                              uint16_t identityBelow, uint16_t identityFrom,
                                                              uint8_t *out)
{
    const __m256i low = _mm256_set1_epi16(static_cast<short>(identityBelow - 1));
    const __m256i from = _mm256_set1_epi16(static_cast<short>(identityFrom));
    const __m256i span = _mm256_set1_epi16(static_cast<short>(0xFF - identityFrom));
    size_t k = 0;
    while (m - k >= 16) {
        const __m256i units = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + k));
        const __m256i inLow = _mm256_cmpeq_epi16(_mm256_min_epu16(units, low), units);
        const __m256i high = _mm256_sub_epi16(units, from);
        const __m256i inHigh = _mm256_cmpeq_epi16(_mm256_min_epu16(high, span), high);
        // Two bits a unit, set for those to look up.
        uint32_t others = ~static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(inLow, inHigh)));
        if (__builtin_popcount(others) > 8) {
            const size_t done = WriteBytes(in + k, 16, exactOut, identityBelow, out + k);
            k += done;
            if (done < 16)
                return k;
            continue;
        }
        const __m128i bytes = _mm_packus_epi16(_mm256_castsi256_si128(units), _mm256_extracti128_si256(units, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + k), bytes);
        for (; others; others &= others - 1) {
            const unsigned j = static_cast<unsigned>(__builtin_ctz(others)) / 2;
            others &= others - 1;  // the unit's second bit
            const uint32_t entry = exactOut[in[k + j]];
            if (!(entry & 0x80000000u))
                return k + j;
            out[k + j] = static_cast<uint8_t>(entry);
        }
        k += 16;
    }
    return k;
}

} // namespace cli::exact_avx2

#endif
