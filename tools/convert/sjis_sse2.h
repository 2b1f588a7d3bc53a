// The Shift-JIS byte classes of 64 bytes with SSE2 (x86-64's baseline): a
// bit a byte for the lead-byte range and for the bytes no trail byte may
// be.  convert_forms.cpp has the portable loop beside it.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#define TINTL_TOOL_SJIS_SSE2 1

namespace cli::sjis_sse2 {

inline __m128i InRange(__m128i x, uint8_t lo, uint8_t hi)
{
    const __m128i shifted = _mm_sub_epi8(x, _mm_set1_epi8(static_cast<char>(lo)));
    return _mm_cmpeq_epi8(_mm_subs_epu8(shifted, _mm_set1_epi8(static_cast<char>(hi - lo))), _mm_setzero_si128());
}

inline void Classes(const uint8_t *p, uint64_t *lead, uint64_t *notTrail)
{
    uint64_t leads = 0, trails = 0;
    for (int q = 0; q < 4; ++q) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16 * q));
        const __m128i l = _mm_or_si128(InRange(x, 0x81, 0x9F), InRange(x, 0xE0, 0xFC));
        const __m128i t = _mm_or_si128(InRange(x, 0x40, 0x7E), InRange(x, 0x80, 0xFC));
        leads |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(l))) << (16 * q);
        trails |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(t))) << (16 * q);
    }
    *lead = leads;
    *notTrail = ~trails;
}

} // namespace cli::sjis_sse2

#endif
