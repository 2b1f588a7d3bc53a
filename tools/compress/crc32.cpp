// CRC-32 of the file's trailer (format/packed_file.h) at the speed of the
// text: on x86-64 with PCLMULQDQ, sixteen bytes a step folded by
// carry-less multiplication (four lanes of them, then one), the last bits
// reduced with Barrett's method; the format's table code takes the rest
// and is the reference everywhere else.  Decompress checks every byte of
// the text with it, two a character.
#include "compress/packed.h"

#include "format/packed_file.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <emmintrin.h>
#include <wmmintrin.h>
#define PACKED_CLMUL 1
#endif

namespace packed {

#ifdef PACKED_CLMUL
namespace {

inline __m128i Load(const uint8_t *q)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(q));
}

// x's two halves multiplied by k's, added to the next 16 bytes.
__attribute__((target("pclmul,sse2"))) inline __m128i FoldInto(__m128i x, __m128i k, __m128i next)
{
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

// The CRC register (not inverted) after n bytes at p; n is at least 64
// and a multiple of 16.  The constants are x^k mod P for the reflected
// polynomial 0xEDB88320: k = 4*128+32 and 4*128-32 (four lanes),
// 128+32 and 128-32 (one lane), 64 (the last 64 bits), and P with its
// Barrett quotient.
__attribute__((target("pclmul,sse2"))) uint32_t Fold(uint32_t crc, const uint8_t *p, size_t n)
{
    const __m128i k1k2 = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);
    const __m128i k3k4 = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);
    const __m128i k5 = _mm_set_epi64x(0, 0x163cd6124);
    const __m128i poly = _mm_set_epi64x(0x1f7011641, 0x1db710641);
    const __m128i low32 = _mm_set_epi32(0, 0, 0, -1);
    __m128i x1 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x2 = Load(p + 16), x3 = Load(p + 32), x4 = Load(p + 48);
    for (p += 64, n -= 64; n >= 64; p += 64, n -= 64) {
        x1 = FoldInto(x1, k1k2, Load(p));
        x2 = FoldInto(x2, k1k2, Load(p + 16));
        x3 = FoldInto(x3, k1k2, Load(p + 32));
        x4 = FoldInto(x4, k1k2, Load(p + 48));
    }
    x1 = FoldInto(FoldInto(FoldInto(x1, k3k4, x2), k3k4, x3), k3k4, x4);
    for (; n >= 16; p += 16, n -= 16)
        x1 = FoldInto(x1, k3k4, Load(p));
    // 128 bits to 64, then to 32 more, then Barrett's reduction to the CRC.
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, k3k4, 0x10));
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 4), _mm_clmulepi64_si128(_mm_and_si128(x1, low32), k5, 0x00));
    __m128i q = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), poly, 0x10);
    q = _mm_clmulepi64_si128(_mm_and_si128(q, low32), poly, 0x00);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(_mm_xor_si128(x1, q), 4)));
}

bool HasClmul()
{
    static const bool has = __builtin_cpu_supports("pclmul");
    return has;
}

} // namespace
#endif

uint32_t Crc32(uint32_t crc, const uint8_t *p, size_t n)
{
#ifdef PACKED_CLMUL
    if (n >= 64 && HasClmul()) {
        const size_t folded = n & ~size_t{15};
        crc = ~Fold(~crc, p, folded);
        p += folded;
        n -= folded;
    }
#endif
    return Crc32Update(crc, p, n);
}

} // namespace packed
