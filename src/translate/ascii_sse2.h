// The ASCII blocks of translate/ascii.h with SSE2: what each function does
// is said there, beside the portable code.
#pragma once

#include <cstdint>

#include "cpu/simd.h"

// Moves eight or sixteen characters at a time between single bytes and UTF-16LE units, and reports
// non-ASCII positions as bit masks. The widening and narrowing functions convert without testing,
// so the masks tell a caller which results stand; NarrowAscii8 alone tests its own input, before
// it writes. Sources and destinations need no alignment, and each source block is loaded whole
// before the first store.
inline bool NarrowAscii8(const uint8_t *src, uint8_t *dst)
{
    __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src));
    __m128i high = _mm_and_si128(units, _mm_set1_epi16(static_cast<short>(0xFF80)));
    // A unit below 0x80 has none of the bits in 0xFF80, so all sixteen mask bits are set only when
    // all eight units are ASCII.
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) != 0xFFFF)
        return false;
    _mm_storel_epi64(reinterpret_cast<__m128i *>(dst), _mm_packus_epi16(units, units));
    return true;
}

inline uint32_t HighBytes16(const uint8_t *src)
{
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(src))));
}

inline uint32_t HighUnits16(const uint8_t *src)
{
    const __m128i ascii = _mm_set1_epi16(0x7F);
    __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src));
    __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + 16));
    // Units above 0x7F compare greater as signed numbers too, except those
    // from 0x8000 up, which the sign bit catches.
    __m128i above = _mm_packs_epi16(_mm_or_si128(_mm_cmpgt_epi16(low, ascii), low),
                                    _mm_or_si128(_mm_cmpgt_epi16(high, ascii), high));
    // Signed packing keeps each unit's sign: 0xFFFF gives 0xFF, 0x8000 gives 0x80, and 0x0041
    // stays 0x41 with its top bit clear.
    return static_cast<uint32_t>(_mm_movemask_epi8(above));
}

inline void Widen16(const uint8_t *src, uint8_t *dst)
{
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src));
    __m128i zero = _mm_setzero_si128();
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), _mm_unpacklo_epi8(bytes, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + 16), _mm_unpackhi_epi8(bytes, zero));
}

inline void Narrow16(const uint8_t *src, uint8_t *dst)
{
    __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src));
    __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + 16));
    // Saturation turns 0x0100 into 0xFF and 0x8000, negative here, into 0.
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), _mm_packus_epi16(low, high));
}

inline uint32_t HighBytes8(const uint8_t *src)
{
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(src)))) & 0xFF;
}

inline uint32_t HighUnits8(const uint8_t *src)
{
    __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src));
    __m128i above = _mm_or_si128(_mm_cmpgt_epi16(units, _mm_set1_epi16(0x7F)), units);
    // Packing above with itself repeats bits 0-7 in bits 8-15, which the mask drops.
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(above, above))) & 0xFF;
}

inline void Widen8(const uint8_t *src, uint8_t *dst)
{
    __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(src));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), _mm_unpacklo_epi8(bytes, _mm_setzero_si128()));
}

inline void Narrow8(const uint8_t *src, uint8_t *dst)
{
    __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src));
    _mm_storel_epi64(reinterpret_cast<__m128i *>(dst), _mm_packus_epi16(units, units));
}
