// UTF-8 with SSE2, the baseline of x86-64: runs of ASCII sixteen bytes or
// units at a time, the rest a character at a time (utf8_step.h).  The
// portable code in utf8.cpp stays the reference.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text/utf8_step.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define TINTL_TOOL_SSE2 1

namespace cli::utf8_sse2 {

// Decodes up to n bytes, as DecodeUtf8Run.
inline Utf8Stop Decode(const uint8_t *in, size_t n, uint16_t *out, size_t *consumed, size_t *produced)
{
    const __m128i zero = _mm_setzero_si128();
    size_t i = 0;
    uint16_t *p = out;
    Utf8Stop stop = Utf8Stop::End;
    while (i < n) {
        if (n - i >= 16) {
            __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
            if (_mm_movemask_epi8(b) == 0) {
                _mm_storeu_si128(reinterpret_cast<__m128i *>(p), _mm_unpacklo_epi8(b, zero));
                _mm_storeu_si128(reinterpret_cast<__m128i *>(p + 8), _mm_unpackhi_epi8(b, zero));
                i += 16;
                p += 16;
                continue;
            }
        }
        if (!utf8_step::DecodeOne(in, n, &i, &p)) {
            stop = utf8_step::StopAt(in, n, i);
            break;
        }
    }
    *consumed = i;
    *produced = static_cast<size_t>(p - out);
    return stop;
}

// Encodes up to m units, as EncodeUtf8Run.
inline size_t Encode(const uint16_t *in, size_t m, uint8_t **out)
{
    uint8_t *p = *out;
    size_t k = 0;
    const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
    while (k < m) {
        if (m - k >= 16) {
            __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + k));
            __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + k + 8));
            __m128i any = _mm_and_si128(_mm_or_si128(a, b), high);
            if (_mm_movemask_epi8(_mm_cmpeq_epi16(any, _mm_setzero_si128())) == 0xFFFF) {
                _mm_storeu_si128(reinterpret_cast<__m128i *>(p), _mm_packus_epi16(a, b));
                p += 16;
                k += 16;
                continue;
            }
        }
        if (!utf8_step::EncodeOne(in[k], &p))
            break;
        ++k;
    }
    *out = p;
    return k;
}

// The first unit of in[0..m) equal to u, m when none is.
inline size_t Find(const uint16_t *in, size_t m, uint16_t u)
{
    const __m128i wanted = _mm_set1_epi16(static_cast<short>(u));
    size_t k = 0;
    for (; m - k >= 16; k += 16) {
        __m128i a = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(in + k)), wanted);
        __m128i b = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(in + k + 8)), wanted);
        if (_mm_movemask_epi8(_mm_or_si128(a, b)) != 0)
            break;
    }
    for (; k < m; ++k)
        if (in[k] == u)
            return k;
    return m;
}

} // namespace cli::utf8_sse2

#endif
