// The checks on UTF-16 text that compress and decompress share: the
// digest of the file's trailer and the search for lone surrogates.
#include "compress/packed.h"

#include "text/text.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace packed {

void Add(Digest &d, const uint16_t *units, size_t n)
{
    // The units are UTF-16LE bytes as they lie: the tool runs on
    // little-endian hosts only (text.h).
    d.units += n;
    d.crc = Crc32(d.crc, reinterpret_cast<const uint8_t *>(units), 2 * n);
}

namespace {

// The first unit in D800-DFFF at or after from, n for none.  Loads only
// units[from..n).
size_t NextSurrogate(const uint16_t *units, size_t from, size_t n)
{
#ifdef __SSE2__
    const __m128i mask = _mm_set1_epi16(static_cast<short>(0xF800));
    const __m128i surrogate = _mm_set1_epi16(static_cast<short>(0xD800));
    auto hits = [&](size_t at) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(units + at));
        return _mm_cmpeq_epi16(_mm_and_si128(v, mask), surrogate);
    };
    for (; from + 32 <= n; from += 32) {
        const __m128i any =
            _mm_or_si128(_mm_or_si128(hits(from), hits(from + 8)), _mm_or_si128(hits(from + 16), hits(from + 24)));
        if (_mm_movemask_epi8(any))
            break;
    }
    for (; from + 8 <= n; from += 8)
        if (const int m = _mm_movemask_epi8(hits(from)))
            return from + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(m))) / 2;
#endif
    for (; from < n; ++from)
        if ((units[from] & 0xF800) == 0xD800)
            return from;
    return n;
}

} // namespace

size_t LoneSurrogate(const uint16_t *units, size_t n, bool end)
{
    for (size_t k = NextSurrogate(units, 0, n); k < n; k = NextSurrogate(units, k, n)) {
        if (!cli::IsHighSurrogate(units[k]))
            return k;
        if (k + 1 < n && cli::IsLowSurrogate(units[k + 1]))
            k += 2;
        else if (k + 1 < n || end)
            return k;
        else
            return n;  // a high surrogate at the end waits for its pair
    }
    return n;
}

} // namespace packed
